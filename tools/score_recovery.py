#!/usr/bin/env python3
"""Scores the deleted records found again in files made by `qelmgen deleted`.

usage: score_recovery.py QELMDUMP FILE...

For each FILE (with FILE.before and FILE.truth.tsv beside it, as qelmgen
writes them) it runs `qelmdump export --format sqlite --recovered FILE OUT`
and `qelmdump export --format sqlite FILE.before OUT2`, then over the rows
of high and medium confidence counts:
- precision: rows whose table and record_offset name a deleted record of the
  truth and whose every value equals that record's values while it was live;
- recall: the deleted records of the truth found so.
Prints the figures per file and in total; exits 1 below 0.99 / 0.95.
"""
import os
import sqlite3
import subprocess
import sys
import tempfile

EXTRA = {"record", "record_offset", "record_origin", "confidence", "recovery_method"}


def export(qelmdump, src, out, recovered):
    args = [qelmdump, "export", "--format", "sqlite"] + (["--recovered"] if recovered else []) + [src, out]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def rows(path, recovered):
    db = sqlite3.connect(path)
    out = {}
    for name, table in db.execute("SELECT name, sql_table FROM qelm_tables"):
        cols = [r[1] for r in db.execute('PRAGMA table_info("%s")' % table.replace('"', '""'))]
        values = [c for c in cols if c not in EXTRA]
        select = ", ".join('"%s"' % c.replace('"', '""') for c in values + ["record_offset"])
        where = ""
        if recovered:
            where = " WHERE record_origin = 'recovered' AND confidence IN ('high', 'medium')"
        for r in db.execute('SELECT %s FROM "%s"%s' % (select, table.replace('"', '""'), where)):
            out[(name, r[-1])] = r[:-1]
    db.close()
    return out


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    qelmdump = sys.argv[1]
    total = [0, 0, 0, 0]  # reported, right, truth, found
    with tempfile.TemporaryDirectory() as tmp:
        for n, path in enumerate(sys.argv[2:]):
            after, before = os.path.join(tmp, "a%d.sqlite" % n), os.path.join(tmp, "b%d.sqlite" % n)
            export(qelmdump, path, after, True)
            export(qelmdump, path + ".before", before, False)
            truth = set()
            with open(path + ".truth.tsv", encoding="cp1251") as f:
                for line in f:
                    what, kind, table, offset = line.rstrip("\n").split("\t")
                    if what == "deleted":
                        truth.add((table, int(offset)))
            found = rows(after, True)
            was = rows(before, False)
            right = {k for k, v in found.items() if k in truth and was.get(k) == v}
            figures = [len(found), len(right), len(truth), len(right)]
            total = [a + b for a, b in zip(total, figures)]
            print("%s: %d reported at high or medium, %d right; %d deleted, %d found" % (path, *figures))
    precision = total[1] / total[0] if total[0] else 1.0
    recall = total[3] / total[2] if total[2] else 1.0
    print("precision %.4f (%d of %d), recall %.4f (%d of %d)" % (precision, total[1], total[0], recall, total[3], total[2]))
    return 0 if precision >= 0.99 and recall >= 0.95 else 1


if __name__ == "__main__":
    sys.exit(main())
