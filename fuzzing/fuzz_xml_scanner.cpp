// The workbook reader's XML scanner on arbitrary input, given in two pieces cut
// in the middle (inputs of odd length) or before the first '<' after it (even
// length): whatever it does not give up on, expat must read alike.
#include "tests/support/xml_events.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    const qsizetype middle = input.size() / 2;
    const qsizetype cut = input.size() % 2 ? middle : std::max<qsizetype>(input.indexOf('<', middle), 0);
    if (!test_support::scannerAgrees({input.first(cut), input.sliced(cut)}))
        std::abort();
    return 0;
}
