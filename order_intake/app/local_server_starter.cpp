/*
 * Keeps one process-wide starter in a function-local static, built on first use; the setter
 * replaces what the getter's reference shows.
 */
#include "order_intake/app/local_server_starter.h"

#include <utility>

namespace order_intake {

namespace {

LocalServerStarter &slot()
{
    static LocalServerStarter starter;
    return starter;
}

} // namespace

const LocalServerStarter &localServerStarter()
{
    return slot();
}

void setLocalServerStarter(LocalServerStarter starter)
{
    slot() = std::move(starter);
}

} // namespace order_intake
