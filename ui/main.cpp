#include "BatchMode.h"
#include "ExecutablePath.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// The folders where the loader looks for this program's libraries, its run
// path among them ($ORIGIN made this program's folder). Asked of the loader
// rather than left to dlopen's search for a bare name, which goes by the
// run path of whoever calls it: under a sanitizer that is the sanitizer's
// library.
std::vector<std::string> LibraryFolders()
{
    std::vector<std::string> folders;
    void* const self = ::dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size;
    if (self == nullptr || ::dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0)
        return folders;
    const std::unique_ptr<char[]> buffer(new char[size.dls_size]);
    auto* const info = reinterpret_cast<Dl_serinfo*>(buffer.get());
    if (::dlinfo(self, RTLD_DI_SERINFOSIZE, info) != 0 || ::dlinfo(self, RTLD_DI_SERINFO, info) != 0)
        return folders;
    for (unsigned i = 0; i < info->dls_cnt; ++i)
        folders.emplace_back(info->dls_serpath[i].dls_name);
    return folders;
}

// The window and the batch runs that draw live in the module tavrio-gui.so:
// beside the program, or else where its run path says (the build's folder,
// or the installation's library folder).
int RunWithQt(int argc, char** argv)
{
    std::vector<std::string> folders = LibraryFolders();
    const std::string dir = ExecutableDirectory();
    if (!dir.empty())
        folders.insert(folders.begin(), dir);
    void* module = nullptr;
    for (std::size_t i = 0; i < folders.size() && module == nullptr; ++i) {
        if (folders[i].empty())
            continue;
        const std::string path = folders[i] + (folders[i].back() == '/' ? "" : "/") + "tavrio-gui.so";
        if (::access(path.c_str(), F_OK) == 0)
            module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    using Entry = int (*)(int, char**);
    const Entry entry = module ? reinterpret_cast<Entry>(::dlsym(module, "TavrioGuiMain")) : nullptr;
    if (entry == nullptr) {
        const char* const why = ::dlerror();
        std::fprintf(stderr, "tavrio: cannot load the window's module tavrio-gui.so: %s\n", why ? why : "not found");
        return 1;
    }
    return entry(argc, argv);
}

}  // namespace

int main(int argc, char** argv)
{
    // A batch run that draws nothing needs no Qt; one that draws is handed,
    // as it stands, to the module, which also has the window.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--batch") == 0) {
            const int status = RunBatch(argc, argv, nullptr);
            if (status != kBatchNeedsDrawing)
                return status;
            break;
        }
    return RunWithQt(argc, argv);
}
