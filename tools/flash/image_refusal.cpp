#include "tools/flash/image_refusal.h"

#include <cerrno>
#include <cstring>

namespace quelb::flash {
namespace {

// Why a file did not open or could not be read, in words.
std::string ReasonOfOpenError(int error) {
    switch (error) {
    case 0: return "no reason given by the system";
    case EINVAL: return "not a regular file";
    case EISDIR: return "a directory";
    default: return std::strerror(error);
    }
}

}  // namespace

std::string ImageRefusalWords(const ImageLoadResult& loaded) {
    switch (loaded.refusal) {
    case ImageRefusal::None: return "";
    case ImageRefusal::NotBinName: return "an image's name ends in \".bin\"";
    case ImageRefusal::CannotOpen: return "cannot open it: " + ReasonOfOpenError(loaded.error);
    case ImageRefusal::TooLarge: return "too large to load";
    case ImageRefusal::Damaged: return "damaged: too short, or the check value in its trailer does not match";
    case ImageRefusal::Stopped: return "stopped while it was read";
    case ImageRefusal::Changed: return "the file changed while it was read";
    }
    return "refused";
}

}  // namespace quelb::flash
