#pragma once

#include "session/RampBank.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** One correction of a bank (an anchor set, a loop moved), undone by
    putting back the corrections it replaced: the whole set before and after,
    so that undoing never depends on what the bank made of them. */
class CorrectionAction final : public juce::UndoableAction
{
public:
    using Apply = std::function<void (const BankCorrections&)>;

    CorrectionAction (BankCorrections before, BankCorrections after, Apply apply);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 1; }

private:
    const BankCorrections before, after;
    const Apply apply;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrectionAction)
};
