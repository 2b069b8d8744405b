# The program's layers as folders under source/, lowest first. A file may
# include files of its own rank or below, never above (IncludeLayerCheck.cmake
# checks it; the libraries in CMakeLists.txt link the same way).
#
# The signal layer is ranked inside too: the DSP kit lies under everything;
# analysis (what a recording or a preview holds) and the export chain (how a
# loop reaches its file) stand side by side; generation, which plans loops
# from what analysis found and hands them to the export chain, stands above
# both. Folders joined by commas share a rank.
set(growlsmith_layer_ranks
    support
    dsp
    analysis,export
    generation
    files
    session
    plot
    cli
    desktop
    screen,display,app,bankwindow,bankapp)

# Which folders each target compiles: a file's folder must be one of its
# target's, so every file's rank is the one its library has.
set(growlsmith_layer_targets
    GrowlsmithSupport:support
    GrowlsmithSignal:dsp,analysis,export,generation
    GrowlsmithFiles:files
    GrowlsmithSession:session
    GrowlsmithPlot:plot
    GrowlsmithCommandLine:cli
    growlsmith-cli:cli
    GrowlsmithDesktop:desktop
    GrowlsmithScreen:screen,display,app
    Growlsmith:screen,display,app
    GrowlsmithBankWindow:bankwindow
    GrowlsmithBank:bankapp)

# The screen's operations, which live beside the code they call: the only
# files whose folder is not their layer. They rank as the screen.
set(growlsmith_screen_operations
    source/analysis/DetectionOperations.cpp
    source/files/SaveOperations.cpp
    source/files/SourceLoadingOperations.cpp
    source/generation/GenerationOperations.cpp)
