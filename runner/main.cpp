// The program's entry. The brand is fixed here, from the constant its executable links, before
// anything reads it.
#include "program_brand.h"
#include "runner_entry.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (!tarvo::fixProgramBrand(tarvo::kProgramBrand)) {
        std::fprintf(stderr, "The brand was read before the program fixed it\n");
        return 1;
    }
    return tarvo::runRunner(argc, argv);
}
