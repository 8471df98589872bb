// What a client of the one-window socket sends, as any bytes in any pieces: the reading ends the
// same however the bytes are cut, takes no more names than allowed, and a message it takes is
// the one a start would send for those names.

#include "FuzzInput.h"
#include "app/HandoverMessage.h"

#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using talwyn::app::HandoverMessage;

const talwyn::fuzz::Property check("handover message");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte sets the size of the pieces the rest arrives in.
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    HandoverMessage whole;
    whole.feed(bytes);
    HandoverMessage pieces;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        pieces.feed(bytes.sliced(at, std::min(piece, bytes.size() - at)));
    }
    check(whole.state() == pieces.state(), "the same bytes end the same in pieces");
    check(whole.names() == pieces.names(), "the same names in pieces");
    check(whole.tooLarge() == pieces.tooLarge(), "refused for the same reason in pieces");
    check(whole.names().size() <= HandoverMessage::kMaxNames, "no more names than allowed");
    check((whole.state() == HandoverMessage::State::Refused) == !whole.reason().isEmpty(),
          "a refusal says why, and only a refusal");
    if (whole.state() == HandoverMessage::State::Complete) {
        const QByteArray again = HandoverMessage::encode(whole.names());
        // Names are file-name bytes; those that are no UTF-8 have no exact QString. What counts
        // is the names' bytes alone: the length before them may complete a character that
        // their first byte only continues.
        const auto length = qsizetype(qFromBigEndian<quint32>(bytes.data() + 8));
        const QByteArrayView names = bytes.sliced(HandoverMessage::kHeaderBytes, length);
        const bool utf8 = QString::fromUtf8(names).toUtf8() == names;
        check(!utf8 || bytes.startsWith(again), "what was taken is what was sent");
        HandoverMessage echo;
        check(echo.feed(again) == HandoverMessage::State::Complete && echo.names() == whole.names(),
              "a start's message for the names is taken whole");
    }
    return 0;
}
