#include "console/streams.h"
#include "dialogue/main_routine.h"

int main() {
  use_standard_streams();
  MAIN__();
}
