/*
 * Tests the whole resulting text against the limit first, then by length alone: with 14 bytes now,
 * 13 pass even under a limit of 10.
 */
#include "widgets/edit_acceptance.h"

#include "platform/cp936.h"
#include "platform/edit_input.h"

namespace plat::qt {

bool TakesInput(const QString& newText, int limitBytes, std::size_t currentBytes) {
    const std::string utf8 = newText.toStdString();
    if (AcceptEditText(utf8, limitBytes)) return true;
    const std::optional<std::string> bytes = cp936::FromUtf8(utf8);
    return bytes && bytes->size() <= currentBytes;
}

}  // namespace plat::qt
