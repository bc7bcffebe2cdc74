#include "platform/ModalClose.h"

#include <QAbstractNativeEventFilter>

// Windows disables the owner of a modal dialog: its close button does
// nothing until the dialog is closed. Qt does the same, so nothing is added.
std::unique_ptr<QAbstractNativeEventFilter> MakeModalCloseFilter(QWidget *)
{
    return nullptr;
}
