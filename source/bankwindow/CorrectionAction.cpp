#include "bankwindow/CorrectionAction.h"

CorrectionAction::CorrectionAction (BankCorrections correctionsBefore, BankCorrections correctionsAfter, Apply applyCorrections)
    : before (std::move (correctionsBefore))
    , after (std::move (correctionsAfter))
    , apply (std::move (applyCorrections))
{
}

bool CorrectionAction::perform()
{
    apply (after);
    return true;
}

bool CorrectionAction::undo()
{
    apply (before);
    return true;
}
