#include "platform/DesignFonts.h"

// Font configuration substitutes for the Windows families itself.
QString DrawnFamily(const QString &ADesigned)
{
    return ADesigned;
}
