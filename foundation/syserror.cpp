#include "foundation/syserror.h"

#include <cstring>

#include <locale.h>

namespace syserror {

QString text(int err)
{
    // The C locale's texts are the English ones; made once, never freed (it lives as long as
    // the process).
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const char* s = c ? strerror_l(err, c) : std::strerror(err);
    return QString::fromUtf8(s);
}

} // namespace syserror
