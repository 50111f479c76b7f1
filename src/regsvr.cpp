// vistrel-regsvr: installs or removes the filters of one filter library in a process of its own,
// so that a library that crashes or hangs there cannot take Vistrel down with it.
//   vistrel-regsvr register|unregister <library>
#include "platform/media/FilterLibraryRegistration.h"

int main(int argc, char** argv) {
  return vistrel::platform::media::filterLibraryRegistrationMain(argc, argv);
}
