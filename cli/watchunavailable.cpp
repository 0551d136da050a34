// qndt-cli watch where the tool is built without it: on Windows there is no
// prometheus-cpp to serve the figures with. The command is still known, so
// its arguments and help read the same everywhere, and it says where it runs.
#include "commands.h"

namespace qndt::cli {

int RunWatch(Session& s)
{
    s.error(QStringLiteral("watch is not part of this build: run it on Linux, where it serves its metrics "
                           "through prometheus-cpp"));
    return ExitUsage;
}

} // namespace qndt::cli
