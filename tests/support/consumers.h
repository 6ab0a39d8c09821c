#pragma once

// The tools that read provjeri's machine reports, run on a report file: Python's csv module, its
// json module, PyYAML for TAP's YAML blocks, ElementTree for JUnit, and TAP::Parser (the parser
// behind prove). Each prints what it read as lines of tab-separated fields, every string it read
// in hexadecimal, so that the test sees the exact bytes (Python's "surrogateescape" gives back a
// byte that was no UTF-8).

#include "process.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace consumers {

// CSV: "row<TAB>column<TAB>value" for every cell under the header, each in hex; the row is the
// first cell of its line.
inline const char csv_cells[] = R"(
import csv, sys
def hex(text): return text.encode('utf-8', 'surrogateescape').hex()
with open(sys.argv[1], newline='', encoding='utf-8', errors='surrogateescape') as f:
    rows = list(csv.reader(f, strict=True))
for row in rows[1:]:
    if len(row) != len(rows[0]):
        sys.exit('a row of %d cells under a header of %d' % (len(row), len(rows[0])))
    for column, value in zip(rows[0], row):
        print(hex(row[0]), hex(column), hex(value), sep='\t')
)";

// The YAML blocks of a TAP stream: "block<TAB>key<TAB>value" for each string field of each.
inline const char yaml_fields[] = R"(
import sys, yaml
def hex(text): return text.encode('utf-8', 'surrogateescape').hex()
blocks, block = [], None
for line in open(sys.argv[1], encoding='utf-8', errors='surrogateescape').read().split('\n'):
    if line == '  ---':
        block = []
    elif line == '  ...':
        blocks.append(yaml.safe_load('\n'.join(block)))
        block = None
    elif block is not None:
        block.append(line[2:])
for number, fields in enumerate(blocks):
    for key, value in fields.items():
        if isinstance(value, str):
            print(number, key, hex(value), sep='\t')
)";

// JUnit: for the root and each testsuite, "name<TAB>its counts<TAB>the counts of what it holds",
// counts as "tests failures errors skipped".
inline const char junit_suites[] = R"(
import sys, xml.etree.ElementTree as tree
def hex(text): return text.encode('utf-8', 'surrogateescape').hex()
def said(element): return ' '.join(element.get(k, '?') for k in ('tests', 'failures', 'errors', 'skipped'))
def held(cases):
    return ' '.join(str(n) for n in (len(cases), sum(c.find('failure') is not None for c in cases),
                    sum(c.find('error') is not None for c in cases), sum(c.find('skipped') is not None for c in cases)))
root = tree.parse(sys.argv[1]).getroot()
print(hex(root.tag), said(root), held(root.findall('testsuite/testcase')), sep='\t')
for suite in root.findall('testsuite'):
    print(hex(suite.get('name')), said(suite), held(suite.findall('testcase')), sep='\t')
)";

// JSON: "path<TAB>string" for the strings the test asks about, read with Python's json module.
inline const char json_strings[] = R"(
import json, sys
def hex(text): return text.encode('utf-8', 'surrogateescape').hex()
report = json.load(open(sys.argv[1], encoding='utf-8'))
for learner in report['learners']:
    print('learner', hex(learner['name']), sep='\t')
for left in report['left_out']:
    print('left_out', hex(left['learner']), hex(left['line']), sep='\t')
for exercise in report['exercises']:
    for case in exercise['cases']:
        if 'got' in case:
            print('got', hex(exercise['learner']), hex(case['got']), sep='\t')
)";

// A GitHub Actions workflow: "step<TAB>name<TAB>run" for each step of each job that runs a
// script.
inline const char workflow_steps[] = R"(
import sys, yaml
def hex(text): return text.encode('utf-8').hex()
workflow = yaml.safe_load(open(sys.argv[1], encoding='utf-8'))
for job in workflow['jobs'].values():
    for number, step in enumerate(job['steps']):
        if 'run' in step:
            print(number, hex(step.get('name', '')), hex(step['run']), sep='\t')
)";

// TAP, as prove's parser reads it: "passed failed skipped todo tests_run planned parse_errors".
inline const char tap_counts[] = R"(
use TAP::Parser;
local $/;
open my $in, '<', $ARGV[0] or die "$ARGV[0]: $!";
my $parser = TAP::Parser->new({tap => <$in>});
while (my $result = $parser->next) {}
print join(' ', scalar $parser->passed, scalar $parser->failed, scalar $parser->skipped,
           scalar $parser->todo, $parser->tests_run, $parser->tests_planned,
           scalar $parser->parse_errors), "\n";
)";

inline std::string from_hex(const std::string &hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// What a consumer printed, a line of fields each; a consumer that fails fails the test.
inline std::vector<std::vector<std::string>> run(const std::vector<std::string> &command)
{
    Finished done = run_process({.command = command}, {.limit = std::chrono::seconds(60)});
    EXPECT_EQ(done.exit.status, 0) << command[0] << " failed:\n" << done.err << done.out;
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(done.out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields(1);
        for (char c : line) {
            if (c == '\t')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        lines.push_back(fields);
    }
    return lines;
}

inline std::vector<std::vector<std::string>> python(const char *script, const std::string &file)
{
    return run({"python3", "-c", script, file});
}

// The CSV's cells: row name, column, value.
inline std::map<std::string, std::map<std::string, std::string>> csv(const std::string &file)
{
    std::map<std::string, std::map<std::string, std::string>> table;
    for (const std::vector<std::string> &line : python(csv_cells, file))
        if (line.size() == 3)
            table[from_hex(line[0])][from_hex(line[1])] = from_hex(line[2]);
    return table;
}

} // namespace consumers
