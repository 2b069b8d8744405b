#include "bankwindow/LoopListComponent.h"

namespace
{
constexpr int rowHeight = 22;
constexpr int cellPadding = 4;
constexpr int narrowestColumn = 30;
constexpr float textToRowHeight = 0.65f;

const juce::Colour refusedColour { 0xffff6b6b };

struct ColumnHeading
{
    LoopListComponent::Column column;
    const char* name;
    int width;
};

const ColumnHeading headings[] = {
    { LoopListComponent::rpmColumn, "RPM", 60 },
    { LoopListComponent::loadColumn, "Load", 44 },
    { LoopListComponent::cyclesColumn, "Cycles", 52 },
    { LoopListComponent::sourceColumn, "Source (s)", 110 },
    { LoopListComponent::pitchColumn, "Pitch (cents)", 84 },
    { LoopListComponent::similarityColumn, "Similarity", 70 },
    { LoopListComponent::seamsColumn, "Seams wrap / inside", 130 },
    { LoopListComponent::statusColumn, "Status", 420 },
};

juce::String seamsText (const LoopRow& row)
{
    if (! row.wrapSeam.has_value() || ! row.insideSeam.has_value())
        return {};

    return juce::String (*row.wrapSeam, 2) + " / " + juce::String (*row.insideSeam, 2);
}
} // namespace

LoopListComponent::LoopListComponent()
{
    addAndMakeVisible (table);
    table.setComponentID ("loopTable");
    table.setModel (this);
    table.setRowHeight (rowHeight);

    for (const auto& heading : headings)
        table.getHeader().addColumn (heading.name, heading.column, heading.width, narrowestColumn, -1, juce::TableHeaderComponent::notSortable);
}

void LoopListComponent::resized()
{
    table.setBounds (getLocalBounds());
}

void LoopListComponent::setRows (std::vector<LoopRow> newRows)
{
    rows = std::move (newRows);
    table.deselectAllRows();
    table.updateContent();
    table.repaint();
}

void LoopListComponent::selectRow (int row)
{
    if (row < 0)
        table.deselectAllRows();
    else
        table.selectRow (row);
}

juce::String LoopListComponent::getCellText (int rowNumber, Column column) const
{
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return {};

    const auto& row = rows[(size_t) rowNumber];
    const auto refused = row.isRefused();

    switch (column)
    {
        case rpmColumn:
            return juce::String (row.rpm);
        case loadColumn:
            return row.load;
        case cyclesColumn:
            return refused ? juce::String() : juce::String (row.cycles);
        case sourceColumn:
            return refused ? juce::String() : juce::String (row.sourceStart, 2) + " - " + juce::String (row.sourceEnd, 2);
        case pitchColumn:
            return refused ? juce::String() : juce::String (row.pitchChangeCents, 1);
        case similarityColumn:
            return row.cycleSimilarity > 0.0 ? juce::String (row.cycleSimilarity, 2) : juce::String();
        case seamsColumn:
            return seamsText (row);
        case statusColumn:
            return (refused ? "refused: " + row.refusal : juce::String ("fine")) + (row.placedByUser ? " (placed by hand)" : "");
    }

    return {};
}

int LoopListComponent::getNumRows()
{
    return (int) rows.size();
}

void LoopListComponent::paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId));
}

void LoopListComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto refused = row < (int) rows.size() && rows[(size_t) row].isRefused();
    g.setColour (refused ? refusedColour : findColour (juce::ListBox::textColourId));
    g.setFont ((float) height * textToRowHeight);
    g.drawText (getCellText (row, (Column) columnId), cellPadding, 0, width - 2 * cellPadding, height, juce::Justification::centredLeft, true);
}

void LoopListComponent::selectedRowsChanged (int lastRowSelected)
{
    if (lastRowSelected >= 0 && lastRowSelected < (int) rows.size() && onLoopSelected != nullptr)
        onLoopSelected (rows[(size_t) lastRowSelected]);
}
