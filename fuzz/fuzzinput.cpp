/*
 * Prints the failed check and its percent-encoded detail to standard error, then aborts.
 */
#include "fuzzinput.h"

#include <cstdio>
#include <cstdlib>

namespace qndt::fuzz {

void fail(const char* what, const QByteArray& detail)
{
    std::fprintf(stderr, "broken: %s [%s]\n", what, detail.toPercentEncoding().constData());
    std::abort();
}

} // namespace qndt::fuzz
