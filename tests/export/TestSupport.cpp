#include "TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace qelm::exporttest {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

Workspace::Workspace() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qelm-export-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
}

Workspace::~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

const XlsCell* XlsSheet::Find(int row, int col) const {
    for (const XlsCell& c : cells)
        if (c.row == row && c.col == col) return &c;
    return nullptr;
}

RunResult RunProgram(const Workspace& ws, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG", 4) != 0) envStore.emplace_back(*e);
    envStore.emplace_back("LC_ALL=C.UTF-8");
    envStore.emplace_back("PYTHONIOENCODING=utf-8");
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string out = ws.File(".stdout"), err = ws.File(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(std::string("cannot start ") + argv[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    RunResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

bool HaveXlrd() {
    Workspace ws;
    return RunProgram(ws, {SystemPython, "-c", "import xlrd"}).status == 0;
}

namespace {

// Prints the workbook one line per item, TAB-separated; texts escaped so
// that a line stays a line.
constexpr const char* DumpScript = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=sys.stderr)
def esc(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')
out = []
for sh in book.sheets():
    out.append('sheet\t%s\t%d\t%d' % (esc(sh.name), sh.nrows, sh.ncols))
    for r in range(sh.nrows):
        for c in range(sh.row_len(r)):
            cell = sh.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            out.append('cell\t%d\t%d\t%d\t%s\t%s' % (r, c, cell.ctype, esc(fmt), esc(str(cell.value))))
sys.stdout.write('\n'.join(out) + '\n')
)PY";

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    std::string cur;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            parts.push_back(cur);
            cur.clear();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char n = line[++i];
            cur += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

}  // namespace

XlsBook ReadWithXlrd(const Workspace& ws, const std::string& path) {
    const std::string script = ws.File(".dump.py");
    WriteAll(script, DumpScript);
    const RunResult r = RunProgram(ws, {SystemPython, script, path});
    if (r.status != 0) throw std::runtime_error("xlrd cannot read " + path + ": " + r.err);
    XlsBook book;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto p = Split(line);
        if (p[0] == "sheet" && p.size() == 4) {
            book.sheets.push_back({p[1], std::stoi(p[2]), std::stoi(p[3]), {}});
        } else if (p[0] == "cell" && p.size() == 6 && !book.sheets.empty()) {
            book.sheets.back().cells.push_back({std::stoi(p[1]), std::stoi(p[2]), std::stoi(p[3]), p[4], p[5]});
        }
    }
    // xlrd's own warnings (a record it did not expect, a count that does
    // not add up) go to its log: a clean workbook leaves it empty.
    if (!r.err.empty()) throw std::runtime_error("xlrd complained about " + path + ": " + r.err);
    return book;
}

}  // namespace qelm::exporttest
