// The program's one sound.
#include "base/beep.h"

#include "platform/platform.h"

namespace base {

void beep() {
    plat::tone_on(2000);
    plat::delay_ms(50);
    plat::tone_off();
}

}  // namespace base
