#include "catalogue/CatalogueJson.h"
#include "cli/CliCommands.h"
#include "cli/CommandLineText.h"
#include "media/ProcessMemory.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: talwynwav-cli COMMAND [ARGS]\n"
    "\n"
    "The command-line tool of TalwynWAV格式转换器, the batch converter for audio and video\n"
    "files.\n"
    "\n"
    "Commands:\n"
    "  profiles          list the output profiles: category, code, title\n"
    "  profiles --json   the whole catalogue as one JSON object (UTF-8)\n"
    "  probe FILE...     describe media files (exit 1 when one is refused)\n"
    "  convert --profile CODE [--preset NAME=TEXT]... [--jobs N] [--overwrite]\n"
    "          [--keep-structure [--root DIR]] [--from-list FILE|- [--null]]\n"
    "          [--shard K/N] [--skip-existing] [--report FILE] [--verbose]\n"
    "          -o DIR [FILE|FOLDER]...\n"
    "                    convert files as the window would, a folder with its subfolders;\n"
    "                    exit 0 only when all converted (or, with --skip-existing, there)\n"
    "\n"
    "Options:\n"
    "  -h, --help        show this text and exit\n"
    "  -v, --version     show the version and exit\n";

int usageError(const std::string& what) {
    std::fprintf(stderr, "talwynwav-cli: %s\n\n%s", what.c_str(), kUsage);
    return 2;
}

void write(const QByteArray& text) {
    std::fwrite(text.constData(), 1, text.size(), stdout);
}

int profiles(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        write(talwyn::catalogue::catalogueListing());
        return 0;
    }
    if (arguments == std::vector<std::string>{"--json"}) {
        write(talwyn::catalogue::catalogueJson());
        return 0;
    }
    return usageError("profiles takes only --json");
}

}  // namespace

int main(int argc, char* argv[]) {
    talwyn::media::keepFreedMemoryForReuse();
    using talwyn::cli::asBytes;
    // The tool's own options come before the command; everything after the command is the
    // command's, options included, and goes to it as it was written.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addOptions({help, version});
    if (!parser.parse(talwyn::cli::asTexts({argv, argv + argc}))) {
        return usageError(asBytes(parser.errorText()));
    }
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("talwynwav-cli %s\n", TALWYN_VERSION);
        return 0;
    }
    std::vector<std::string> arguments = talwyn::cli::asByteStrings(parser.positionalArguments());
    if (arguments.empty()) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::string command = arguments.front();
    arguments.erase(arguments.begin());
    if (command == "profiles") {
        return profiles(arguments);
    }
    if (command == "probe") {
        return talwyn::cli::runProbe(arguments);
    }
    if (command == "convert") {
        return talwyn::cli::runConvert(arguments);
    }
    return usageError("unknown command \"" + command + "\"");
}
