// The workbook reader's XML scanner on arbitrary input, given in two pieces cut
// before a '<': whatever it does not give up on, expat must read alike.
#include "tests/support/xml_events.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    const qsizetype cut = std::max<qsizetype>(input.indexOf('<', input.size() / 2), 0);
    if (!test_support::scannerAgrees({input.first(cut), input.sliced(cut)}))
        std::abort();
    return 0;
}
