#include "bankwindow/PreviewScoresComponent.h"

namespace
{
constexpr int rowHeight = 22;
constexpr int summaryHeight = 48;
constexpr int cellPadding = 4;
constexpr int narrowestColumn = 30;
constexpr float textToRowHeight = 0.65f;

const juce::Colour flaggedColour { 0xffff6b6b };

struct ColumnHeading
{
    PreviewScoresComponent::Column column;
    const char* name;
    int width;
};

const ColumnHeading headings[] = {
    { PreviewScoresComponent::zoneColumn, "Zone (rpm)", 90 },
    { PreviewScoresComponent::trackingColumn, "Tracking %", 80 },
    { PreviewScoresComponent::stepColumn, "Step dB", 56 },
    { PreviewScoresComponent::dipColumn, "Dip dB", 52 },
    { PreviewScoresComponent::clicksColumn, "Clicks", 46 },
};

juce::String summaryOf (const ScoredPreview& preview)
{
    const auto over = preview.score.scoresOverGoals (preview.goals);
    const auto path = "Preview " + juce::String (preview.path.lowestRpm(), 0) + " - " + juce::String (preview.path.highestRpm(), 0) + " rpm and back: ";
    const auto judge = preview.score.judge == PreviewJudge::recording ? juce::String ("\nJudged against the recording at each RPM")
                                                                      : "\nJudged by each loop's neighbours: " + preview.withoutReference;
    return path + (over.isEmpty() ? juce::String ("every score within its goal") : "over its goal: " + over.joinIntoString (", ")) + judge;
}
} // namespace

PreviewScoresComponent::PreviewScoresComponent()
{
    addAndMakeVisible (summary);
    summary.setComponentID ("previewSummary");
    summary.setJustificationType (juce::Justification::topLeft);
    summary.setText ("No preview yet", juce::dontSendNotification);

    addAndMakeVisible (table);
    table.setComponentID ("scoreTable");
    table.setModel (this);
    table.setRowHeight (rowHeight);

    for (const auto& heading : headings)
        table.getHeader().addColumn (heading.name, heading.column, heading.width, narrowestColumn, -1, juce::TableHeaderComponent::notSortable);
}

void PreviewScoresComponent::resized()
{
    auto area = getLocalBounds();
    summary.setBounds (area.removeFromTop (summaryHeight));
    table.setBounds (area);
}

void PreviewScoresComponent::setPreview (const ScoredPreview* preview, const juce::String& whyNone)
{
    hasScores = preview != nullptr;
    zones.clear();

    if (hasScores)
    {
        const auto& score = preview->score;
        zones = score.zones;
        whole = {};
        whole.lowerRpm = preview->path.lowestRpm();
        whole.upperRpm = preview->path.highestRpm();
        whole.medianTrackingPercent = score.medianTrackingPercent;
        whole.worstTrackingPercent = score.worstTrackingPercent;
        whole.largestStepDecibels = score.largestStepDecibels;
        whole.deepestDipDecibels = score.deepestDipDecibels;
        whole.clicks = score.clicks;
        whole.flagged = ! score.withinGoals (preview->goals);
    }

    summary.setText (hasScores ? summaryOf (*preview) : "No preview: " + whyNone, juce::dontSendNotification);
    table.updateContent();
    table.repaint();
}

juce::String PreviewScoresComponent::getCellText (int row, Column column) const
{
    if (row < 0 || row >= (hasScores ? 1 + (int) zones.size() : 0))
        return {};

    const auto& zone = row == 0 ? whole : zones[(size_t) row - 1];

    switch (column)
    {
        case zoneColumn:
            return row == 0 ? juce::String ("whole path") : juce::String (zone.lowerRpm) + " - " + juce::String (zone.upperRpm);
        case trackingColumn:
            return juce::String (zone.medianTrackingPercent, 2) + " / " + juce::String (zone.worstTrackingPercent, 1);
        case stepColumn:
            return juce::String (zone.largestStepDecibels, 2);
        case dipColumn:
            return juce::String (zone.deepestDipDecibels, 2);
        case clicksColumn:
            return juce::String (zone.clicks);
    }

    return {};
}

bool PreviewScoresComponent::isFlagged (int row) const
{
    if (! hasScores || row < 0 || row > (int) zones.size())
        return false;

    return row == 0 ? whole.flagged : zones[(size_t) row - 1].flagged;
}

int PreviewScoresComponent::getNumRows()
{
    return hasScores ? 1 + (int) zones.size() : 0;
}

void PreviewScoresComponent::paintRowBackground (juce::Graphics& g, int row, int, int, bool)
{
    if (isFlagged (row))
        g.fillAll (flaggedColour.withAlpha (0.25f));
}

void PreviewScoresComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    g.setColour (isFlagged (row) ? flaggedColour : findColour (juce::ListBox::textColourId));
    g.setFont ((float) height * textToRowHeight);
    g.drawText (getCellText (row, (Column) columnId), cellPadding, 0, width - 2 * cellPadding, height, juce::Justification::centredLeft, true);
}
