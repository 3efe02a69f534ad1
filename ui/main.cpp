#include "BatchMode.h"

#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--batch") == 0)
            return RunBatch(argc, argv, nullptr);
    return RunBatch(argc, argv, nullptr);
}
