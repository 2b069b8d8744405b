#pragma once

#include "bankwindow/BankOutcome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The loops of the bank, one row each: the RPM and load, the cycles, the
    stretch of the recording they come from, how far they were pitched, how
    alike their cycles are, their seams, and whether the loop is fine or
    why it was refused. Selecting a row tells the owner which loop it is. */
class LoopListComponent final : public juce::Component
    , private juce::TableListBoxModel
{
public:
    LoopListComponent();

    void resized() override;

    /** Shows these rows, selecting none. */
    void setRows (std::vector<LoopRow> newRows);

    const std::vector<LoopRow>& getRows() const noexcept { return rows; }

    /** Selects a row, as a click on it does; -1 for none. */
    void selectRow (int row);

    /** Called with the loop of the row selected. */
    std::function<void (const LoopRow&)> onLoopSelected;

    /** The columns, by their ids in the table's header. */
    enum Column
    {
        rpmColumn = 1,
        loadColumn,
        cyclesColumn,
        sourceColumn,
        pitchColumn,
        similarityColumn,
        seamsColumn,
        statusColumn
    };

    /** The text a cell shows. */
    juce::String getCellText (int row, Column column) const;

private:
    juce::TableListBox table;
    std::vector<LoopRow> rows;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopListComponent)
};
