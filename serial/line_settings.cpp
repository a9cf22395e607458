#include "serial/line_settings.h"

namespace quelb {

CLineSettings g_lineSettings;

}  // namespace quelb
