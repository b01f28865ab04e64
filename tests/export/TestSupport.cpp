/*
 * Helpers that run the system Python on small scripts and read their output back. RunPython writes
 * a script made of the shared esc prelude plus a body into the scratch directory and runs it with
 * the given arguments. The scripts print TAB-separated lines whose texts are backslash-escaped,
 * and SplitEscapedLine undoes that. ReadWithXlrd turns xlrd's dump of an .xls file into sheets and
 * cells, and CheckBiffStructure walks the file's raw Workbook stream and returns its problems as
 * text. HaveXlrd tells whether xlrd can be imported at all.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qelm::exporttest {

// Linear search returning the first cell at that row and column; the dump skips empty cells, so an
// empty cell gives nullptr.
const XlsCell* XlsSheet::Find(int row, int col) const {
    for (const XlsCell& c : cells)
        if (c.row == row && c.col == col) return &c;
    return nullptr;
}

bool HaveXlrd() {
    // A scratch directory is needed only because RunProgram runs in one; exit status 0 means the
    // import worked.
    ScratchDir dir;
    return RunProgram(dir, {SystemPython, "-c", "import xlrd"}).status == 0;
}

namespace {

// Python's side of the lines: TAB-separated, texts escaped so that a line
// stays a line.
constexpr const char* Escape = R"PY(import sys
def esc(s):
    return str(s).replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')
)PY";

}  // namespace

RunResult RunPython(const ScratchDir& dir, const std::string& name, const std::string& body,
                    const std::vector<std::string>& args) {
    // The script is written under the given name in dir, so calls with different names do not
    // overwrite each other.
    const std::string script = dir.File(name);
    // The prelude imports sys and defines esc, so every body may use both.
    WriteAll(script, Escape + body);
    // The arguments follow the script, so the first of them is sys.argv[1] in Python.
    std::vector<std::string> argv = {SystemPython, script};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(dir, std::move(argv));
}

// Splits on TAB and undoes esc: \t, \n and \r become control characters, and any other escaped
// character stands for itself, so "\\" gives one backslash. A backslash ending the line is kept. n
// TABs always give n + 1 parts, and an empty line gives one empty part; for example, a\tb, an
// escaped TAB, then c, splits into {"a", "b<TAB>c"}.
std::vector<std::string> SplitEscapedLine(const std::string& line) {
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
    // The text after the last TAB, possibly empty, is the final part.
    parts.push_back(cur);
    return parts;
}

namespace {

// Prints the workbook one line per item.
constexpr const char* DumpScript = R"PY(
import xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=sys.stderr)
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

}  // namespace

XlsBook ReadWithXlrd(const ScratchDir& dir, const std::string& path) {
    // Any exit status other than 0 throws with xlrd's error output.
    const RunResult r = RunPython(dir, ".dump.py", DumpScript, {path});
    if (r.status != 0) throw std::runtime_error("xlrd cannot read " + path + ": " + r.err);
    XlsBook book;
    std::istringstream lines(r.out);
    std::string line;
    // "sheet" lines carry the name, the row count and the column count. "cell" lines carry the
    // row, the column, xlrd's ctype, the number format and the value text, with rows and columns
    // counted from 0. Lines of any other shape are ignored, and p[0] always exists because
    // SplitEscapedLine returns at least one part.
    while (std::getline(lines, line)) {
        const auto p = SplitEscapedLine(line);
        if (p[0] == "sheet" && p.size() == 4) {
            book.sheets.push_back({p[1], std::stoi(p[2]), std::stoi(p[3]), {}});
        } else if (p[0] == "cell" && p.size() == 6 && !book.sheets.empty()) {
            // A cell belongs to the sheet line before it; a cell before any sheet line is dropped.
            book.sheets.back().cells.push_back({std::stoi(p[1]), std::stoi(p[2]), std::stoi(p[3]), p[4], p[5]});
        }
    }
    // xlrd's own warnings (a record it did not expect, a count that does
    // not add up) go to its log: a clean workbook leaves it empty.
    if (!r.err.empty()) throw std::runtime_error("xlrd complained about " + path + ": " + r.err);
    return book;
}

namespace {

// Splits the Workbook stream into records, each a 4-byte id and size header followed by the body,
// and flags bodies over 8224 bytes. It checks that each BOUNDSHEET offset lands on a worksheet
// BOF, and walks the SST with its CONTINUE records string by string. It checks the EXTSST entries,
// and for each sheet it compares DIMENSIONS with the furthest cell in records 0x00FD, 0x0201 and
// 0x00BE. Record 0x000A ends the globals and each sheet. EXTSST needs ceil(unique / dsst) entries,
// so 20 strings at 8 per bucket need 3; each entry's cb is the string's offset from its record's
// start, header included. The problems are printed one per line.
constexpr const char* StructureScript = R"PY(
import struct, sys
from xlrd import compdoc
data = open(sys.argv[1], 'rb').read()
cd = compdoc.CompDoc(data, logfile=sys.stderr)
wb = cd.get_named_stream('Workbook')
problems = []
recs = []
pos = 0
while pos + 4 <= len(wb):
    rid, size = struct.unpack_from('<HH', wb, pos)
    if size > 8224:
        problems.append('record 0x%04X at %d is %d bytes long' % (rid, pos, size))
    recs.append((pos, rid, wb[pos + 4:pos + 4 + size]))
    pos += 4 + size
if pos != len(wb):
    problems.append('stream ends inside a record')
by_pos = {p: (rid, body) for p, rid, body in recs}
sheets = []
for p, rid, body in recs:
    if rid == 0x0085:
        off = struct.unpack_from('<I', body, 0)[0]
        target = by_pos.get(off)
        if target is None or target[0] != 0x0809 or struct.unpack_from('<H', target[1], 2)[0] != 0x0010:
            problems.append('BOUNDSHEET points at %d, which is no worksheet BOF' % off)
        sheets.append(off)
    if rid == 0x000A:
        break
# The SST and its CONTINUE records, walked string by string.
idx = [i for i, r in enumerate(recs) if r[1] == 0x00FC]
strings = []
starts = []
total = unique = 0
if idx:
    i = idx[0]
    total, unique = struct.unpack_from('<II', recs[i][2], 0)
    segs = [(recs[i][0], recs[i][2], 8)]
    j = i + 1
    while j < len(recs) and recs[j][1] == 0x003C:
        segs.append((recs[j][0], recs[j][2], 0))
        j += 1
    extsst = recs[j] if j < len(recs) and recs[j][1] == 0x00FF else None
    s, (rpos, body, at) = 0, segs[0]
    for n in range(unique):
        if at + 3 > len(body):
            if at != len(body):
                problems.append('string %d header split over records' % n)
                break
            s += 1
            rpos, body, at = segs[s][0], segs[s][1], 0
        starts.append((rpos + 4 + at, rpos))
        cch, flags = struct.unpack_from('<HB', body, at)
        at += 3
        wide = flags & 1
        chars = []
        left = cch
        while left:
            if at >= len(body):
                s += 1
                rpos, body, at = segs[s][0], segs[s][1], 0
                wide = body[at] & 1
                at += 1
            size = 2 if wide else 1
            take = min(left, (len(body) - at) // size)
            if take == 0:
                problems.append('string %d character split over records' % n)
                left = 0
                break
            chunk = body[at:at + take * size]
            chars.append(chunk.decode('utf-16-le') if wide else chunk.decode('latin-1'))
            at += take * size
            left -= take
        strings.append(''.join(chars))
    if extsst is None:
        problems.append('no EXTSST after the SST')
    else:
        dsst = struct.unpack_from('<H', extsst[2], 0)[0]
        entries = (len(extsst[2]) - 2) // 8
        if dsst < 8 or entries != (unique + dsst - 1) // dsst:
            problems.append('EXTSST has %d entries of %d strings for %d strings' % (entries, dsst, unique))
        for k in range(entries):
            ib, cb = struct.unpack_from('<IH', extsst[2], 2 + 8 * k)
            if k * dsst < len(starts):
                want_ib, rec_start = starts[k * dsst]
                if ib != want_ib or cb != want_ib - rec_start:
                    problems.append('EXTSST entry %d: %d/%d, string starts at %d/%d' % (k, ib, cb, want_ib, want_ib - rec_start))
labels = 0
for off in sheets:
    k = [i for i, r in enumerate(recs) if r[0] == off][0] + 1
    dims = None
    maxr = maxc = -1
    while recs[k][1] != 0x000A:
        p, rid, body = recs[k]
        if rid == 0x0200:
            dims = struct.unpack_from('<IIHH', body, 0)
        elif rid in (0x00FD, 0x0201, 0x00BE):
            r, c = struct.unpack_from('<HH', body, 0)
            last = struct.unpack_from('<H', body, len(body) - 2)[0] if rid == 0x00BE else c
            maxr, maxc = max(maxr, r), max(maxc, last)
            if rid == 0x00FD:
                labels += 1
                if struct.unpack_from('<I', body, 6)[0] >= unique:
                    problems.append('LABELSST names string %d of %d' % (struct.unpack_from('<I', body, 6)[0], unique))
        k += 1
    if dims is None or (maxr >= 0 and (dims[1] != maxr + 1 or dims[3] != maxc + 1)):
        problems.append('DIMENSIONS %r, cells reach row %d column %d' % (dims, maxr, maxc))
if labels != total:
    problems.append('SST counts %d uses, the worksheets hold %d LABELSST cells' % (total, labels))
if len(strings) != unique:
    problems.append('SST holds %d strings, says %d' % (len(strings), unique))
print('\n'.join(problems))
)PY";

}  // namespace

std::string CheckBiffStructure(const ScratchDir& dir, const std::string& path) {
    // A non-zero status is turned into a message, so any non-empty result means the workbook
    // failed the check or the check could not run.
    const RunResult r = RunPython(dir, ".structure.py", StructureScript, {path});
    if (r.status != 0) return "the check could not run: " + r.err;
    std::string problems = r.out;
    while (!problems.empty() && problems.back() == '\n') problems.pop_back();
    // Trailing newlines are stripped, so a workbook with no problems gives the empty string.
    return problems;
}

}  // namespace qelm::exporttest
