/*
 * Turns the command line into an Options value or throws UsageError with the reason. Parsing runs
 * in stages: global options, then the words "server" and "start", then the start options mixed
 * freely with one download folder. Both option stages go through parseOne, which finds the table
 * row and the value, and apply, which checks the value and stores it. A help or version request
 * ends parsing at once, leaving the rest of the line unchecked.
 */
#include "Options.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace rqbit {

namespace {

// A variable that is set but empty counts as unset. With neither one usable, the path is relative
// to the working directory.
std::string defaultPersistenceLocation()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/rqbit/session";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/rqbit/session";
    return "rqbit-session";
}

// Takes plain decimal digits, with no sign, space or prefix. Both min and max are allowed values;
// name serves the error text.
uint64_t parseUnsigned(const std::string& name, const std::string& value, uint64_t min, uint64_t max)
{
    // The largest uint64_t has 20 digits. Leading zeros count towards this limit.
    if (value.empty() || value.size() > 20)
        throw UsageError("invalid value '" + value + "' for '" + name + "'");
    uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            throw UsageError("invalid value '" + value + "' for '" + name + "': not a number");
        uint64_t next = n * 10 + uint64_t(c - '0');
        // Twenty digits can still overflow. Unsigned arithmetic then wraps to something below n *
        // 10, so dividing back gives less than n: for twenty nines the last step yields
        // 7766279631452241919, and a tenth of that is not n.
        if (next / 10 != n)
            throw UsageError("invalid value '" + value + "' for '" + name + "': too large");
        n = next;
    }
    if (n < min || n > max)
        throw UsageError("invalid value '" + value + "' for '" + name + "': out of range " + std::to_string(min) + "-"
            + std::to_string(max));
    return n;
}

// The buffer fits the longer IPv6 form. inet_pton takes literal addresses, so host names, ports
// and brackets are refused.
bool isIp(const std::string& s)
{
    unsigned char buf[16];
    return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

// The host must be a literal IP address, and brackets decide its family: "[::1]:3030" gives host
// "::1" and port "3030".
void parseHttpAddr(const std::string& value, Options& o)
{
    std::string host, port;
    if (!value.empty() && value[0] == '[') {
        auto close = value.find(']');
        if (close == std::string::npos || close + 1 >= value.size() || value[close + 1] != ':')
            throw UsageError("invalid value '" + value + "' for '--http-api-listen-addr'");
        host = value.substr(1, close - 1);
        port = value.substr(close + 2);
        unsigned char buf[16];
        if (inet_pton(AF_INET6, host.c_str(), buf) != 1)
            throw UsageError("invalid value '" + value + "' for '--http-api-listen-addr'");
    } else {
        auto colon = value.rfind(':');
        if (colon == std::string::npos)
            throw UsageError("invalid value '" + value + "' for '--http-api-listen-addr'");
        host = value.substr(0, colon);
        port = value.substr(colon + 1);
        unsigned char buf[4];
        // This also refuses IPv6 without brackets: "::1:3030" is cut at the last colon, and "::1"
        // is not an IPv4 address.
        if (inet_pton(AF_INET, host.c_str(), buf) != 1)
            throw UsageError("invalid value '" + value + "' for '--http-api-listen-addr'");
    }
    o.httpHost = host;
    // Port 0 is accepted, an empty port is not. The range check makes the narrowing cast lossless.
    o.httpPort = uint16_t(parseUnsigned("--http-api-listen-addr", port, 0, 65535));
}

LogLevel parseLevel(const std::string& v)
{
    if (v == "trace")
        return LogLevel::Trace;
    if (v == "debug")
        return LogLevel::Debug;
    if (v == "info")
        return LogLevel::Info;
    if (v == "warn")
        return LogLevel::Warn;
    if (v == "error")
        return LogLevel::Error;
    throw UsageError("invalid value '" + v + "' for '-v': expected trace, debug, info, warn or error");
}

// One row of an option table. longName is also the key for spotting repeats and the name apply
// compares with, so a new row needs a branch there: apply ignores a name it does not know.
struct OptionInfo {
    const char* longName; // without dashes
    char shortName; // 0 when none
    bool takesValue;
};

// Accepted before "server". After "start" these are refused as unexpected, except help, which both
// tables list.
const OptionInfo kGlobal[] = {
    {"log-level", 'v', true},
    {"worker-threads", 't', true},
    {"max-blocking-threads", 0, true},
    {"concurrent-init-limit", 0, true},
    {"disable-dht-persistence", 0, false},
    {"trackers-filename", 0, true},
    {"http-api-listen-addr", 0, true},
    {"listen-port", 0, true},
    {"listen-ip", 0, true},
    {"ipv4-only", 0, false},
    {"disable-dht", 0, false},
    {"disable-lsd", 0, false},
    {"disable-upnp-port-forward", 0, false},
    {"experimental-enable-utp-listen", 0, false},
    {"ratelimit-download", 0, true},
    {"ratelimit-upload", 0, true},
    {"bind-device", 0, true},
    {"socks-url", 0, true},
    {"blocklist-url", 0, true},
    {"help", 'h', false},
    {"version", 'V', false},
};

// Accepted after "start", before or after the download folder.
const OptionInfo kStart[] = {
    {"persistence-location", 0, true},
    {"fastresume", 0, false},
    {"watch-folder", 0, true},
    {"help", 'h', false},
};

// Serves both tables. For a flag, value is empty and its presence alone sets the field; no option
// here turns a flag off again.
void apply(const std::string& name, const std::string& value, Options& o)
{
    const std::string opt = "--" + name;
    if (name == "log-level")
        o.logLevel = parseLevel(value);
    else if (name == "worker-threads")
        o.workerThreads = int(parseUnsigned(opt, value, 1, 65535));
    else if (name == "max-blocking-threads")
        o.maxBlockingThreads = int(parseUnsigned(opt, value, 1, 65535));
    else if (name == "concurrent-init-limit")
        o.concurrentInitLimit = int(parseUnsigned(opt, value, 1, 65535));
    else if (name == "disable-dht-persistence")
        o.disableDhtPersistence = true;
    else if (name == "trackers-filename") {
        if (value.empty())
            throw UsageError("empty value for '" + opt + "'");
        o.trackersFilename = value;
    } else if (name == "http-api-listen-addr")
        parseHttpAddr(value, o);
    else if (name == "listen-port")
        o.listenPort = int(parseUnsigned(opt, value, 0, 65535));
    else if (name == "listen-ip") {
        if (!isIp(value))
            throw UsageError("invalid value '" + value + "' for '" + opt + "': not an IP address");
        o.listenIp = value;
    } else if (name == "ipv4-only")
        o.ipv4Only = true;
    else if (name == "disable-dht")
        o.disableDht = true;
    else if (name == "disable-lsd")
        o.disableLsd = true;
    else if (name == "disable-upnp-port-forward")
        o.disableUpnp = true;
    else if (name == "experimental-enable-utp-listen")
        o.enableUtp = true;
    else if (name == "ratelimit-download")
        o.rateDownload = uint32_t(parseUnsigned(opt, value, 1, 4294967295ULL));
    else if (name == "ratelimit-upload")
        o.rateUpload = uint32_t(parseUnsigned(opt, value, 1, 4294967295ULL));
    else if (name == "bind-device") {
        if (value.empty())
            throw UsageError("empty value for '" + opt + "'");
        o.bindDevice = value;
    } else if (name == "socks-url")
        o.socksUrl = value;
    else if (name == "blocklist-url")
        o.blocklistUrl = value;
    else if (name == "persistence-location") {
        // An empty value must not get through: parseOptions reads an empty persistenceLocation as
        // not given and would quietly use the default.
        if (value.empty())
            throw UsageError("empty value for '" + opt + "'");
        o.persistenceLocation = value;
    } else if (name == "fastresume")
        o.fastresume = true;
    else if (name == "watch-folder") {
        if (value.empty())
            throw UsageError("empty value for '" + opt + "'");
        o.watchFolder = value;
    } else if (name == "help")
        o.help = true;
    else if (name == "version")
        o.version = true;
}

// Parses one option at args[i]; returns false when args[i] is not an option.
template <size_t N>
bool parseOne(const std::vector<std::string>& args, size_t& i, const OptionInfo (&table)[N],
    std::set<std::string>& seen, Options& o)
{
    const std::string& a = args[i];
    // A lone "-" is left to the caller as an ordinary word, and "--" as the end of the options.
    if (a.size() < 2 || a[0] != '-' || a == "--")
        return false;
    const OptionInfo* option = nullptr;
    std::optional<std::string> inlineValue;
    if (a[1] == '-') {
        std::string body = a.substr(2);
        // Cut at the first equals sign, so the value may contain more of them, as a URL with a
        // query does.
        auto eq = body.find('=');
        std::string name = eq == std::string::npos ? body : body.substr(0, eq);
        if (eq != std::string::npos)
            inlineValue = body.substr(eq + 1);
        for (const auto& s : table)
            if (name == s.longName)
                option = &s;
        if (!option)
            throw UsageError("unexpected argument '" + a + "' found");
    } else {
        for (const auto& s : table)
            if (s.shortName && a[1] == s.shortName)
                option = &s;
        if (!option)
            throw UsageError("unexpected argument '" + a + "' found");
        if (a.size() > 2) {
            // "-vdebug" and "-v=debug" both give "debug". Short flags cannot be bundled: "-hV" is
            // refused just below.
            inlineValue = a.substr(a[2] == '=' ? 3 : 2);
            if (!option->takesValue)
                throw UsageError("unexpected argument '" + a + "' found");
        }
    }
    // Keyed by the long name, so "-t 4 --worker-threads 4" counts as a repeat.
    if (!seen.insert(option->longName).second)
        throw UsageError(std::string("the argument '--") + option->longName + "' cannot be used multiple times");
    std::string value;
    // The next argument is taken as it stands, even with a leading dash. Advancing i leaves it on
    // the value, and the caller's loop then steps past it.
    if (option->takesValue) {
        if (inlineValue)
            value = *inlineValue;
        else if (i + 1 < args.size())
            value = args[++i];
        else
            throw UsageError(std::string("a value is required for '--") + option->longName + "' but none was supplied");
    } else if (inlineValue) {
        // An empty inline value still counts as one, so "--fastresume=" is refused too.
        throw UsageError(std::string("unexpected value for flag '--") + option->longName + "'");
    }
    apply(option->longName, value, o);
    return true;
}

} // namespace

// Needs argc of at least 1, as the program name is skipped. Look at help and version in the result
// first: when either is set, the download folder may be missing and the default persistence
// location is not filled in.
Options parseOptions(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    Options o;
    std::set<std::string> seenGlobal, seenStart;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        // Stops with i on the first word that is no option, which must be the sub-command.
        if (!parseOne(args, i, kGlobal, seenGlobal, o))
            break;
        if (o.help || o.version)
            return o;
    }
    if (i >= args.size())
        throw UsageError("a sub-command is required: server start");
    if (args[i] != "server")
        throw UsageError("unrecognized subcommand '" + args[i] + "'");
    ++i;
    if (i >= args.size())
        throw UsageError("a sub-command is required: server start");
    // Help is the one option allowed between "server" and "start".
    if (args[i] == "-h" || args[i] == "--help") {
        o.help = true;
        return o;
    }
    if (args[i] != "start")
        throw UsageError("unrecognized subcommand '" + args[i] + "'");
    ++i;
    bool haveFolder = false;
    for (; i < args.size(); ++i) {
        // From here on every word is a folder name, so "-- -films" works for a name with a leading
        // dash. haveFolder is shared with the loop outside, so a folder given earlier makes
        // another one here an error.
        if (args[i] == "--") {
            for (++i; i < args.size(); ++i) {
                if (haveFolder)
                    throw UsageError("unexpected argument '" + args[i] + "' found");
                o.downloadFolder = args[i];
                haveFolder = true;
            }
            break;
        }
        // An unknown option throws inside parseOne, so false means a plain word.
        if (parseOne(args, i, kStart, seenStart, o)) {
            if (o.help)
                return o;
            continue;
        }
        if (haveFolder)
            throw UsageError("unexpected argument '" + args[i] + "' found");
        if (args[i].empty())
            throw UsageError("the download folder must not be empty");
        o.downloadFolder = args[i];
        haveFolder = true;
    }
    if (!haveFolder)
        throw UsageError("the following required arguments were not provided: <OUTPUT_FOLDER>");
    // Filled in last, once it is certain that the option was not given.
    if (o.persistenceLocation.empty())
        o.persistenceLocation = defaultPersistenceLocation();
    return o;
}

// Written by hand apart from the option tables, so a change to either table needs one here.
std::string usageText()
{
    return "Usage: rqbit [OPTIONS] server start [--persistence-location DIR] [--fastresume] "
           "[--watch-folder DIR] <OUTPUT_FOLDER>\n"
           "Options: -v LEVEL, -t/--worker-threads N, --max-blocking-threads N, --concurrent-init-limit N,\n"
           "  --disable-dht-persistence, --trackers-filename PATH, --http-api-listen-addr ADDR, --listen-port PORT,\n"
           "  --listen-ip IP, --ipv4-only, --disable-dht, --disable-lsd, --disable-upnp-port-forward,\n"
           "  --experimental-enable-utp-listen, --ratelimit-download BPS, --ratelimit-upload BPS,\n"
           "  --bind-device NAME, --socks-url URL, --blocklist-url URL, -h/--help, -V/--version\n";
}

const char* versionText()
{
    return "rqbit 9.0.0-fernwake";
}

} // namespace rqbit
