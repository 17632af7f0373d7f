#include "fakebluetoothscanner.h"
