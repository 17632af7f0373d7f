#include "testcaseregistry.h"

// The main() of every test program built from tests/**/tst_*.cpp.
int main(int argc, char *argv[])
{
    return TestCaseRegistry::run(argc, argv);
}
