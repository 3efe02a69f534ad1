/*
 * Turns the command line of a batch run into a BatchOptions record, and prints the help and
 * version texts. One table holds each option's name, value placeholder, help text and a function
 * that checks the value and stores it; the parser looks options up in it and the usage text is
 * laid out from it. Parsing makes two passes: the first looks for a request for help or the
 * version, the second applies the options in their order on the line. Rules that tie several
 * options together are checked once all are read, so their order does not matter to those rules.
 */
#include "BatchOptions.h"

#include "CityCountText.h"
#include "LowerBound.h"
#include "FileKinds.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef TAVRIO_VERSION
// Fallback when the build defines no version. It must expand to a string with its quotes, since
// VersionText joins it to other text.
#define TAVRIO_VERSION "unknown"
#endif

namespace {

// Reads the whole of `text` as a decimal number within low..high, both ends included. On failure
// `value` keeps what it held, so callers may refuse without resetting anything.
bool ParseWhole(const std::string& text, long long low, long long high, long long& value)
{
    // An empty text needs its own test: strtoll would read nothing, leave `end` on the terminator
    // and return 0, which looks like a valid zero.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number. With it cleared, 99999999999999999999 is refused by its
    // ERANGE rather than taken as the clamped LLONG_MAX.
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < low || v > high)
        return false;
    value = v;
    return true;
}

// A positive number of seconds, at most 1e9.
bool ParsePositiveSeconds(const std::string& text, double& seconds)
{
    char* end = nullptr;
    const double t = std::strtod(text.c_str(), &end);
    // Written as !(t > 0.0) so that "nan" is refused too, since every comparison with NaN is
    // false; "inf" falls to the upper limit. Trailing text as in "5s" leaves `end` on the 's'.
    if (text.empty() || *end != '\0' || !(t > 0.0) || t > 1e9)
        return false;
    seconds = t;
    return true;
}

// A file name given to an option; an empty one would silently mean nothing.
std::string TakePath(const char* option, const std::string& value, std::optional<std::string>& slot)
{
    // The returned text is the refusal shown to the user; an empty one means the value was stored.
    // The table's functions keep the same convention.
    if (value.empty())
        return std::string(option) + " takes a file name, not an empty one";
    slot = value;
    return {};
}

// The random map's count, as the window's dialog bounds it.
std::string CityCountRefusal(const std::string& given)
{
    // `given` is put in as it stands: the --random entry passes the raw text in quotes, the range
    // check at the end of parsing passes the bare number.
    return "--random takes a city count from " + std::to_string(kMinCityCount) + " to " +
           std::to_string(kMaxCityCount) + ", not " + given;
}

// Each row is the name, the value's placeholder (null for a flag), the help with '\n' where its
// lines break, and the function that stores the value. The usage text lists the rows in this
// order. A null placeholder also makes the parser refuse "--json=x" and leave the next argument
// alone.
const std::vector<BatchOption> kOptions = {
    {"--map", "FILE",
     "start from the cities and tour of a map file, or import\n"
     "a TSPLIB instance (.tsp) or a coordinate file (CSV with\n"
     "x,y or lon,lat columns), each recognised by its content;\n"
     "- reads standard input",
     [](BatchOptions& o, const std::string& v) -> std::string {
         if (v.empty())
             return "--map takes a file name, not an empty one";
         o.mapPath = v;
         return {};
     }},
    {"--tour", "FILE", "with a TSPLIB map: start from this .tour or .opt.tour",
     [](BatchOptions& o, const std::string& v) { return TakePath("--tour", v, o.tourPath); }},
    {"--random", "N",
     "start from N random cities (" + std::to_string(kMinCityCount) + ".." + std::to_string(kMaxCityCount) + ")",
     [](BatchOptions& o, const std::string& v) -> std::string {
         // Only the form is checked here; the bounds kMinCityCount..kMaxCityCount are checked
         // after all options are read. A negative number must be refused at this point, because a
         // randomCount below zero means that --random was not given.
         long long n = 0;
         if (!ParseWhole(v, 0, 1000000000, n))
             return CityCountRefusal("'" + v + "'");
         o.randomCount = n;
         return {};
     }},
    {"--seed", "S",
     "make the run reproducible (0..4294967295); without it\n"
     "a seed is drawn and printed on stderr as \"seed S\"",
     [](BatchOptions& o, const std::string& v) -> std::string {
         long long n = 0;
         // The upper limit is the largest uint32_t, so the cast below loses nothing. The seed is
         // stored as an optional, which keeps a given 0 apart from no seed at all.
         if (!ParseWhole(v, 0, 4294967295LL, n))
             return "--seed takes a whole number from 0 to 4294967295, not '" + v + "'";
         o.seed = static_cast<uint32_t>(n);
         return {};
     }},
    {"--init", "METHOD",
     "build the start tour: nn (nearest neighbour from city 0),\n"
     "greedy (shortest edges first) or sfc (Hilbert curve order)",
     [](BatchOptions& o, const std::string& v) -> std::string {
         TourMethod m;
         // A known method name is not enough: one that only improves a tour, such as 2opt, cannot
         // build the first one and is refused here.
         if (!TourMethodFromName(v, m) || !IsConstruction(m))
             return "--init takes nn, greedy or sfc, not '" + v + "'";
         o.init = m;
         return {};
     }},
    {"--improve", "LIST",
     "then polish it: 2opt, oropt, lk (Lin-Kernighan) or a\n"
     "list such as 2opt,oropt,lk; the list is repeated until\n"
     "no method shortens the tour",
     [](BatchOptions& o, const std::string& v) -> std::string {
         std::string bad;
         if (!ImprovementListFromText(v, o.improve, bad))
             return "--improve takes 2opt, oropt, lk or a comma-separated list of them, not '" + bad + "'";
         return {};
     }},
    {"--iterate", "K",
     "then run K kicks of the iterated Lin-Kernighan search\n"
     "(reproducible with --seed)",
     [](BatchOptions& o, const std::string& v) -> std::string {
         long long n = 0;
         // 0 counts as given: RunBatch enters the iterated search for a kick count of 0 or more,
         // and a negative count stands for no --iterate. The limit of 4e18 stays below LLONG_MAX,
         // about 9.2e18.
         if (!ParseWhole(v, 0, 4000000000000000000LL, n))
             return "--iterate takes a whole number of kicks from 0, not '" + v + "'";
         o.iterateKicks = n;
         return {};
     }},
    {"--iterate-seconds", "T",
     "run the iterated search for at most T seconds; with\n"
     "--iterate, whichever limit comes first ends it. Ctrl-C or\n"
     "SIGTERM ends it with its best tour, which is printed and\n"
     "written as the result; the search then stops at generation 1",
     [](BatchOptions& o, const std::string& v) -> std::string {
         if (!ParsePositiveSeconds(v, o.iterateSeconds))
             return "--iterate-seconds takes a positive number, not '" + v + "'";
         return {};
     }},
    {"--generations", "G",
     "stop after G complete generations; 0 stops once the run\n"
     "has started (generation 1), e.g. after --init and --improve",
     [](BatchOptions& o, const std::string& v) -> std::string {
         long long n = 0;
         if (!ParseWhole(v, 0, 4000000000000000000LL, n))
             return "--generations takes a whole number from 0, not '" + v + "'";
         o.generations = n;
         // Set both ways, not only for 0, so that the last --generations on the line decides:
         // "--generations 0 --generations 5" ends with the flag false and a limit of 5.
         o.stopAfterStart = n == 0;
         return {};
     }},
    {"--seconds", "T", "stop after T seconds",
     [](BatchOptions& o, const std::string& v) -> std::string {
         if (!ParsePositiveSeconds(v, o.seconds))
             return "--seconds takes a positive number, not '" + v + "'";
         return {};
     }},
    {"--out", "FILE", "write the final map (cities and best tour); - for stdout",
     [](BatchOptions& o, const std::string& v) { return TakePath("--out", v, o.outPath); }},
    {"--out-tsplib", "PREFIX", "write PREFIX.tsp and PREFIX.tour (best tour)",
     [](BatchOptions& o, const std::string& v) { return TakePath("--out-tsplib", v, o.tsplibPrefix); }},
    {"--out-route", "FILE.csv",
     "write the best tour as order,index,name,x,y from city 0,\n"
     "in the coordinate file's own coordinates (else map fractions)",
     [](BatchOptions& o, const std::string& v) { return TakePath("--out-route", v, o.routePath); }},
    {"--out-picture", "FILE",
     "draw the final map view, 880 x 660, as FILE ending in\n"
     ".png, .svg or .pdf (vector drawings)",
     [](BatchOptions& o, const std::string& v) -> std::string {
         // The ending chooses the format, so an unknown one is refused before the run instead of
         // after a long search.
         if (!PictureFormatOf(v))
             return "--out-picture writes a .png, .svg or .pdf file, not '" + v + "'";
         o.picturePath = v;
         return {};
     }},
    {"--threads", "N",
     "share the search among N threads (default: one per core;\n"
     "1: the worker alone); the result is the same for every N",
     [](BatchOptions& o, const std::string& v) -> std::string {
         long long n = 0;
         if (!ParseWhole(v, 1, 1024, n))
             return "--threads takes a whole number from 1 to 1024, not '" + v + "'";
         o.threads = static_cast<int>(n);
         return {};
     }},
    {"--record", "FILE",
     "film the run as an animation, FILE ending in .gif or .webp\n"
     "(lossless): 880 x 660 frames of the map with its status\n"
     "strip, as the picture log draws it, 10 frames a second;\n"
     "one at the start, one every K generations, and the end",
     [](BatchOptions& o, const std::string& v) -> std::string {
         if (!AnimationFormatOf(v))
             return "--record writes a .gif or .webp file, not '" + v + "'";
         o.recordPath = v;
         return {};
     }},
    {"--record-every", "K", "a frame every K generations (default 1)",
     [](BatchOptions& o, const std::string& v) -> std::string {
         long long n = 0;
         // The lower limit of 1 matters beyond the frame interval: a recordEvery above 0 is how
         // the later check knows that the option was given. Without it RunBatch films every
         // generation.
         if (!ParseWhole(v, 1, 4000000000000000000LL, n))
             return "--record-every takes a positive whole number, not '" + v + "'";
         o.recordEvery = n;
         return {};
     }},
    {"--progress", nullptr,
     "print the status line to stderr once a second; during\n"
     "the iterated search, its kicks, length and time",
     [](BatchOptions& o, const std::string&) -> std::string {
         o.progress = true;
         return {};
     }},
    {"--json", nullptr,
     "print the result as one JSON object instead of the text\n"
     "lines; with --progress, one JSON object a line on stderr",
     [](BatchOptions& o, const std::string&) -> std::string {
         o.json = true;
         return {};
     }},
    {"--bound", nullptr,
     "before the search, compute a proven lower bound on the\n"
     "tour length; after it, print the bound, the final tour\n"
     "and the gap between them (see below)",
     [](BatchOptions& o, const std::string&) -> std::string {
         o.bound = true;
         return {};
     }},
    {"--picture-log", "on|off",
     "save the snapshots of every catastrophe, or not, for\n"
     "this run, whatever \"setting.cfg\" says (it is not changed);\n"
     "they pause when the disk has less than 1 GiB or 5% free",
     [](BatchOptions& o, const std::string& v) -> std::string {
         if (v != "on" && v != "off")
             return "--picture-log takes on or off, not '" + v + "'";
         // Stored as an optional, so "off" differs from not given: RunBatch asks the settings only
         // when there is no value here.
         o.pictureLog = v == "on";
         return {};
     }},
    {"--help", nullptr, "print this text and exit", nullptr},
    {"--version", nullptr, "print the version and exit", nullptr},
};

// Matches the full name only, without abbreviations; null when there is no such row. The pointer
// is into the constant table and stays valid for the whole run.
const BatchOption* FindOption(const std::string& name)
{
    for (const BatchOption& option : kOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

}  // namespace

// The table is built while the program's static objects are initialised, so a static object of
// another source file must not call this from its own initialiser.
const std::vector<BatchOption>& BatchOptionTable()
{
    return kOptions;
}

// Fills `o` as it goes, so after Refused it may hold part of the line and only `error` is of use.
// Most repeated options simply overwrite the earlier value. The caller must pass a fresh `o`,
// because the checks at the end tell what was given by its values.
BatchCommand ParseBatchArguments(int argc, char** argv, BatchOptions& o, std::string& error)
{
    auto refuse = [&](const std::string& message) {
        error = message;
        return BatchCommand::Refused;
    };
    // --help and --version win over anything else on the line.
    for (int i = 1; i < argc; ++i) {
        // What follows "--" is a file name, so "-- --help" names a map file called --help rather
        // than asking for help.
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return BatchCommand::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return BatchCommand::Version;
    }
    bool haveMap = false;
    bool operands = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Reached by "-", by an empty argument and by whatever does not start with a dash, all
        // refused before "--". The "-" of "--map -" does not come here, since the option takes it
        // as its value below.
        if (operands || arg == "-" || arg.rfind("-", 0) != 0) {
            if (!operands)
                return refuse("unexpected argument '" + arg + "' (see --help)");
            // haveMap is also set by --map, so "--map a.map -- b.map" is refused just as two names
            // after "--" are.
            if (haveMap)
                return refuse("give one map file, not also '" + arg + "'");
            if (arg.empty())
                return refuse("the map file's name is empty");
            o.mapPath = arg;
            haveMap = true;
            continue;
        }
        if (arg == "--") {
            operands = true;
            continue;
        }
        // The switch that chose this mode carries no setting; it may stand anywhere and is
        // skipped.
        if (arg == "--batch")
            continue;
        // An optional tells "--out=" from "--out": the first has an empty value, which the option
        // refuses, the second takes the next argument.
        std::optional<std::string> value;
        const std::size_t equals = arg.find('=');
        // Split at the first '=', so "--out=a=b.map" gives --out the value "a=b.map". Arguments
        // with a single dash are not split and are reported whole.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        }
        const BatchOption* option = FindOption(arg);
        // --help and --version have a null function, and the first pass does not catch every
        // spelling: "--help=x" arrives here as --help and must be refused before the call below.
        if (option == nullptr || option->apply == nullptr)
            return refuse("unknown option '" + arg + "' (see --help)");
        if (option->value == nullptr && value)
            return refuse("option " + arg + " takes no value (see --help)");
        if (option->value != nullptr && !value) {
            if (i + 1 >= argc)
                return refuse("option " + arg + " needs a value (see --help)");
            // The next argument is taken whatever it looks like, which lets "--map -" work; it
            // also means that "--out --json" writes to a file named --json. Advancing `i` keeps
            // the value from being read again as an option.
            value = argv[++i];
        }
        const std::string problem = option->apply(o, value.value_or(std::string()));
        if (!problem.empty())
            return refuse(problem);
        haveMap = haveMap || arg == "--map";
    }
    // Equal truth values mean both or neither: with --map and --random it is true == true, with
    // none of them false == false. Exactly one source of cities passes.
    if (haveMap == (o.randomCount >= 0))
        return refuse("give exactly one of --map FILE and --random N (see --help)");
    if (o.randomCount >= 0 && (o.randomCount < kMinCityCount || o.randomCount > kMaxCityCount))
        return refuse(CityCountRefusal(std::to_string(o.randomCount)));
    if (o.recordEvery > 0 && !o.recordPath)
        return refuse("--record-every needs --record FILE (see --help)");
    // Only the clash with --random can be seen from the options; whether the map file really is a
    // TSPLIB instance is found out when it is loaded.
    if (o.tourPath && o.randomCount >= 0)
        return refuse("--tour needs a TSPLIB instance as --map");
    return BatchCommand::Run;
}

std::string BatchUsage()
{
    // The synopsis is written by hand, while the list below it comes from the table, so a new
    // option has to be added in both places.
    std::string text =
        "usage: tavrio --batch (--map FILE | --random N) [--tour FILE] [--seed S]\n"
        "                      [--init METHOD] [--improve LIST]\n"
        "                      [--iterate K] [--iterate-seconds T]\n"
        "                      [--generations G] [--seconds T] [--out FILE]\n"
        "                      [--out-tsplib PREFIX] [--out-route FILE.csv]\n"
        "                      [--out-picture FILE] [--threads N]\n"
        "                      [--record FILE [--record-every K]] [--progress] [--json]\n"
        "                      [--bound] [--picture-log on|off]\n"
        "       tavrio --batch [OPTION...] -- FILE\n"
        "Runs one search without a window and prints the final status line.\n"
        "Options take their value as the next argument or after '='.\n";
    for (const BatchOption& option : kOptions) {
        std::string head = std::string("  ") + option.name;
        if (option.value != nullptr)
            head += std::string(" ") + option.value;
        // Help beside the option where it fits, else on the lines below.
        const std::size_t column = 19;
        // At least two spaces separate the head from its help. "  --seed S" has 10 characters and
        // is padded with 9 spaces to column 19; "  --out-route FILE.csv" has 22, so its first help
        // line follows after two spaces and the rest start at column 19.
        const std::string& help = option.help;
        std::size_t start = 0;
        bool first = true;
        // With <= an option with an empty help would still get its head printed. The last line
        // ends at help.size(), which sets `start` one past it and ends the loop.
        while (start <= help.size()) {
            const std::size_t end = std::min(help.find('\n', start), help.size());
            const std::string line = help.substr(start, end - start);
            if (first)
                text += head.size() + 2 <= column ? head + std::string(column - head.size(), ' ') + line
                                                  : head + "  " + line;
            else
                text += std::string(column, ' ') + line;
            text += '\n';
            first = false;
            start = end + 1;
        }
    }
    // These lines describe what RunBatch prints and the statuses it returns, so a change there has
    // to be repeated here. The city limit of the bound is put in from its constant and follows it
    // by itself.
    text += "Without --generations and --seconds it runs until Ctrl-C or SIGTERM; either\n"
            "signal, also during --init and --improve, ends the run with its result.\n"
            "For a TSPLIB instance a second line gives the tour in the instance's units:\n"
            "  tsplib NAME length L optimum O gap G%\n"
            "where \"optimum O gap G%\" is left out unless NAME.opt.tour lies beside\n"
            "the .tsp. For a coordinate file it is the tour in the file's units:\n"
            "  coordinates length L      (or \"L km\" for longitude/latitude, a planar\n"
            "                            approximation about the mean latitude)\n"
            "With --bound one more line follows:\n"
            "  bound B tour T gap<=G%\n"
            "No tour is shorter than B, so the tour is at most G% longer than the best\n"
            "possible. B and T are whole numbers in a TSPLIB instance's own distances,\n"
            "else map units with six decimals. On maps of at most 15 cities B is the\n"
            "optimum, and \" optimal\" ends the line when the tour reaches it. Above\n"
            "the largest map it can do in a few minutes it reads\n"
            "  bound unavailable (N cities; at most " + std::to_string(kBoundMaxCities) + ")\n"
            "and the search runs as usual.\n"
            "When --out writes to stdout, the result lines go to stderr.\n"
            "Exit status: 0 done, 1 an output could not be written, 2 bad arguments or\n"
            "input (nothing is run).\n"
            "\"setting.cfg\" and the picture log's snapshots go beside the executable when\n"
            "its folder may be written; else the settings go to ~/.config/tavrio/ and the\n"
            "snapshots to Tavrio/ in the pictures folder (or to ~/.local/share/tavrio/).\n";
    return text;
}

std::string VersionText()
{
    return std::string("tavrio ") + TAVRIO_VERSION + "\n";
}
