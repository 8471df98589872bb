/*
 * Entry point of the command-line tool. Only -h and -v are parsed before the command, and every
 * later argument goes to the command unchanged. profiles is handled here, by exact argument
 * matching, while probe and convert go to their own runners. Arguments are turned into Qt texts
 * for parsing, then back into byte strings, so that file names reach the commands as given.
 */
#include "catalogue/CatalogueJson.h"
#include "cli/CliCommands.h"
#include "cli/CommandLineText.h"
#include "cli/ShownText.h"
#include "media/ProcessMemory.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using talwyn::cli::shownText;

// Shown for --help and when no command is given; both exit with 0.
const char* const kUsage =
    "用法: talwynwav-cli 命令 [参数]\n"
    "\n"
    "TalwynWAV格式转换器的命令行工具: 音频和视频文件的批量转换。\n"
    "\n"
    "命令:\n"
    "  profiles          列出输出格式, 一行一个: 类别、代码、名称\n"
    "  profiles --json   整个格式目录, 一个 JSON 对象 (UTF-8)\n"
    "  probe [--json] [--verbose] [--loudness] FILE...\n"
    "                    描述媒体文件, 可测量响度 (有文件被拒绝时退出码为 1)\n"
    "  convert --profile CODE [--preset NAME=TEXT]... [--jobs N] [--overwrite]\n"
    "          [--keep-structure [--root DIR]] [--from-list FILE|- [--null]]\n"
    "          [--shard K/N] [--skip-existing] [--report FILE] [--verbose]\n"
    "          -o DIR [FILE|FOLDER]...\n"
    "                    像窗口一样转换文件, 文件夹连同其子文件夹;\n"
    "                    每个文件都转换完成 (或已存在而跳过) 时才以 0 退出\n"
    "  talwynwav-cli 命令 --help 显示该命令的用法。\n"
    "\n"
    "选项:\n"
    "  -h, --help        显示本说明并退出\n"
    "  -v, --version     显示版本并退出\n";

const char* const kProfilesUsage =
    "用法: talwynwav-cli profiles [--json]\n"
    "\n"
    "列出 129 个输出格式, 一行一个: 类别、代码、名称 (以制表符分隔)。\n"
    "\n"
    "选项:\n"
    "  --json            整个格式目录, 一个 UTF-8 JSON 对象: 类别、格式、设置和预置列表\n"
    "  -h, --help        显示本说明并退出\n";

void write(const QByteArray& text) {
    // The catalogue bytes are written as they are, with no formatting applied.
    std::fwrite(text.constData(), 1, text.size(), stdout);
}

int profiles(const std::vector<std::string>& arguments) {
    // Only these are accepted: no argument, exactly "--json", or a lone help flag. Anything else,
    // such as "--json --json", is a usage error.
    if (arguments.empty()) {
        write(talwyn::catalogue::catalogueListing());
        return 0;
    }
    if (arguments == std::vector<std::string>{"--json"}) {
        write(talwyn::catalogue::catalogueJson());
        return 0;
    }
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(kProfilesUsage, stdout);
        return 0;
    }
    return talwyn::cli::usageError("profiles 只接受 --json", "talwynwav-cli profiles --help");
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
    // Once the first positional argument appears, everything after it is positional too. So
    // "convert --help" reaches convert instead of printing the tool's help.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addOptions({help, version});
    // argv[0] is included because the parser takes the first entry as the program name.
    if (!parser.parse(talwyn::cli::asTexts({argv, argv + argc}))) {
        return talwyn::cli::usageError(talwyn::cli::optionErrorText(parser),
                                       "talwynwav-cli --help");
    }
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("talwynwav-cli %s\n", TALWYN_VERSION);
        return 0;
    }
    // Converted back to bytes so the command sees names as they were written.
    std::vector<std::string> arguments = talwyn::cli::asByteStrings(parser.positionalArguments());
    if (arguments.empty()) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Copied before the erase, which would otherwise invalidate a reference to the front.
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
    // Any other command word is refused, with the hint to see the general help.
    return talwyn::cli::usageError("未知命令 \"" + command + "\"", "talwynwav-cli --help");
}
