#include "session/BankDraft.h"

namespace
{
juce::String describeLoad (const BankRecording& recording)
{
    return recording.load.isEmpty() ? juce::String ("the recording") : "the " + recording.load + "-load recording";
}

BankRecordings copyOf (const BankRecordings& recordings)
{
    BankRecordings copies;

    for (const auto& recording : recordings)
        copies.push_back (std::make_unique<BankRecording> (*recording));

    return copies;
}
} // namespace

BankDraft::BankDraft (const BankDraft& other)
    : job (other.job)
    , input (other.input)
    , offInput (other.offInput)
    , recordings (copyOf (other.recordings))
    , problem (other.problem)
{
}

BankDraft& BankDraft::operator= (const BankDraft& other)
{
    if (this != &other)
        *this = BankDraft (other);

    return *this;
}

bool BankDraft::isTracked() const
{
    return isOpen() && std::all_of (recordings.begin(), recordings.end(), [] (const auto& recording) { return ! recording->planned.track.empty(); });
}

const BankRecording* BankDraft::recordingOf (const juce::String& load) const
{
    for (const auto& recording : recordings)
        if (recording->load == load)
            return recording.get();

    return nullptr;
}

juce::Result openDraft (BankDraft& draft, const DraftProgress& progress)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    draft.recordings = bankRecordingsOf (draft.input, draft.offInput);

    for (size_t i = 0; i < draft.recordings.size(); ++i)
    {
        auto& recording = draft.recordings[i];

        if (progress != nullptr)
            progress ((double) i / (double) draft.recordings.size(), "Opening " + describeLoad (*recording));

        if (const auto opened = openBankRecording (draft.job.request, formats, *recording); opened.failed())
        {
            draft.recordings.clear();
            return draft.problem = opened;
        }
    }

    return draft.problem = juce::Result::ok();
}

bool trackDraft (BankDraft& draft, const DraftProgress& progress)
{
    const auto numRecordings = (double) draft.recordings.size();

    for (size_t i = 0; i < draft.recordings.size(); ++i)
    {
        auto& recording = *draft.recordings[i];
        const auto doing = "Tracking " + describeLoad (recording);
        const auto tracking = [&] (double fraction) { return progress == nullptr || progress ((i + fraction) / numRecordings, doing); };

        if (! tracking (0.0) || ! trackBankRecording (draft.job.request, recording, tracking))
            return false;
    }

    return true;
}

void cutDraft (BankDraft& draft)
{
    draft.problem = juce::Result::ok();

    // Every recording is cut, whatever the first one lacks, so that all of
    // them can be seen and corrected.
    for (auto& recording : draft.recordings)
        if (const auto cut = cutBankRecording (draft.job.request, *recording); cut.failed() && draft.problem.wasOk())
            draft.problem = cut;

    if (draft.problem.wasOk())
        draft.problem = finishBankRecordings (draft.job.request, draft.recordings);
}

std::optional<RpmSteps> proposeRpmsFor (const BankDraft& draft)
{
    if (! draft.isTracked())
        return std::nullopt;

    std::vector<RpmCoverage> coverages;

    for (const auto& recording : draft.recordings)
    {
        const auto covered = engineCoverage (recording->planned.track, recording->session.sampleRate);

        if (! covered.has_value())
            return std::nullopt;

        coverages.push_back (*covered);
    }

    return proposeRpms (coverages);
}

bool needsTracking (const BankRequest& before, const BankRequest& after)
{
    const auto& a = before.range;
    const auto& b = after.range;
    const auto sameAnchors = [&] (const juce::String& load) { return before.corrections.anchorsOf (load) == after.corrections.anchorsOf (load); };

    return a.cylinders != b.cylinders || a.strokes != b.strokes || a.minRpm != b.minRpm || a.maxRpm != b.maxRpm || ! sameAnchors ({}) || ! sameAnchors ("on")
           || ! sameAnchors ("off");
}

juce::Result saveDraft (const BankDraft& draft, const juce::File& folder, const juce::String& stem, MadeBank& made)
{
    if (! draft.isTracked())
        return juce::Result::fail ("there is no bank to save yet");

    if (draft.problem.failed())
        return draft.problem;

    // Written from a copy: the files each loop went to are noted in it.
    auto recordings = copyOf (draft.recordings);
    return writePlannedBank (draft.job, recordings, folder, stem, std::nullopt, nullptr, made);
}
