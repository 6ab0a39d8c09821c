// provjeri's class report as a page, in a real browser: headless Chromium loads the page made from
// a class of the learners' fixtures (tests/learners), and the test reads the rendered page through
// the DevTools protocol (support/browser.py): the grid's cells and their verdicts, a failing
// cell's difference once the cell is clicked, a screen case drawn as two 24 by 80 screens,
// sorting by score and by name, printing, and that the page fetched nothing; and the page of one
// learner's folder, the same grid of one row. It leaves a screenshot of the class's page in the
// build folder, which docs/ shows.
#include "process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The class: each learner a folder of fixtures, in the order of the columns (circle, greeting,
// menu, sum-prototype).
const std::vector<std::pair<std::string, std::vector<std::string>>> class_of = {
    {"ana",
     {"correct-scanf/circle.c", "correct-scanf/greeting.c", "correct-scanf/menu.c",
      "correct-scanf/sum-prototype.c"}},
    {"iva",
     {"fault-format/circle.cpp", "fault-extra-newline/greeting.c", "fault-no-clear/menu.c",
      "fault-compile/sum-prototype.c"}},
    {"marko",
     {"correct-iostream/circle.cpp", "correct-iostream/greeting.cpp", "correct-iostream/menu.cpp"}},
    {"ćiro", {"correct-scanf/circle.c", "fault-getchar/greeting.c"}},
};

// What the page is asked, in order, and what it must answer. The cells of iva's row, in the
// order of the columns, are d-1-0 (circle) to d-1-3 (sum-prototype).
struct Question {
    const char *what;
    const char *expression;
    const char *answer;
};

const Question questions[] = {
    {"each row's cells and their verdicts",
     "[...document.querySelectorAll('#grid tbody tr')].map(r => r.dataset.learner + ': ' + "
     "[...r.querySelectorAll('td[data-verdict]')].map(c => c.dataset.verdict).join(' ')).join("
     "' | ')",
     "ana: passed passed passed passed | iva: failed failed failed error | marko: passed passed "
     "passed missing | ćiro: passed failed missing missing"},
    {"each learner's points",
     "[...document.querySelectorAll('#grid td.points')].map(c => c.textContent).join(' ')",
     "37/37 6/37 30/37 20/37"},
    {"a failing cell, clicked, opens its first case: expected and got side by side, the first "
     "difference marked in both, visibly",
     "(() => { const link = document.querySelector('#grid tr[data-learner=\"iva\"] "
     "td[data-verdict=\"failed\"] a'); link.click(); const cell = "
     "document.getElementById(link.getAttribute('href').slice(1)); const sides = "
     "[...cell.querySelector('article.case').querySelectorAll('pre.text')]; const marks = "
     "sides.map(side => side.querySelector('mark')); return [cell.id, cell.open, "
     "...sides.map(side => side.textContent), ...marks.map(m => m.textContent), "
     "marks.every(m => m.getBoundingClientRect().height > 0), "
     "cell.querySelector('.hints li').textContent.startsWith('a number in another format')]"
     ".join(' | '); })()",
     "d-1-0 | true | P=12.000000, O=12.000000 | P=12, O=12 | . | , | true | true"},
    {"a screen case drawn as the 24 by 80 screen it expected and the one it got, the cursor and "
     "the first difference in each",
     "(() => { document.querySelector('#grid a[href=\"#d-1-2\"]').click(); const screens = "
     "[...document.getElementById('d-1-2').querySelectorAll('pre.screen')]; return "
     "screens.map(s => { const rows = s.textContent.split('\\n').slice(0, -1); return rows.length "
     "+ 'x' + Math.max(...rows.map(r => [...r].length)) + ' cursor ' + "
     "s.querySelectorAll('.cursor').length + ' mark ' + s.querySelector('mark').textContent; "
     "}).join(' | '); })()",
     "24x80 cursor 1 mark D | 24x80 cursor 1 mark 1"},
    {"sorted by score, best first, then turned",
     "(() => { const order = () => [...document.querySelectorAll('#grid tbody "
     "tr')].map(r => r.dataset.learner).join(' '); const score = "
     "document.querySelector('button[data-sort=\"score\"]'); score.click(); const first = "
     "order(); score.click(); return first + ' | ' + order(); })()",
     "ana marko ćiro iva | iva ćiro marko ana"},
    {"sorted by name as Croatian sorts it: c, č, ć, d",
     "(() => { document.querySelector('button[data-sort=\"learner\"]').click(); return "
     "[...document.querySelectorAll('#grid tbody tr th')].map(th => th.textContent).join(' ') + "
     "' ' + document.querySelector('th[aria-sort]').getAttribute('aria-sort'); })()",
     "ana ćiro iva marko ascending"},
    {"printed: every cell's cases open, and as they were after",
     "(() => { const all = document.querySelectorAll('section#details > details'); const open = "
     "() => [...all].filter(d => d.open).length; const before = open(); "
     "dispatchEvent(new Event('beforeprint')); const printing = open(); "
     "dispatchEvent(new Event('afterprint')); return [before, printing, all.length, "
     "open()].join(' '); })()",
     "2 5 5 2"},
    {"nothing fetched, no script from elsewhere",
     "performance.getEntriesByType('resource').length + ' ' + "
     "document.querySelectorAll('script[src], link, img, iframe, object, embed').length",
     "0 0"},
    // For the screenshot: the grid, and iva's circle open below it.
    {"the view of the screenshot",
     "(() => { document.querySelectorAll('details').forEach(d => d.open = false); "
     "document.getElementById('d-1-0').open = true; scrollTo(0, 0); return 'ready'; })()",
     "ready"},
};

// Chromium found where Debian and others put it; without it the test is skipped, and in CI it
// fails (.ci/setup installs it).
class Page : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"chromium", "chromium-browser"})
            for (const char *folder : {"/usr/bin", "/usr/local/bin", "/snap/bin"})
                if (fs::exists(fs::path(folder) / name))
                    browser_ = (fs::path(folder) / name).string();
        if (browser_.empty()) {
            if (std::getenv("CI") != nullptr)
                FAIL() << "chromium is not installed (.ci/setup installs it)";
            GTEST_SKIP() << "chromium is not installed (on Debian: apt-get install chromium)";
        }
    }

    // The page provjeri writes in the test's folder with `arguments`, checked as plain ASCII that
    // names nothing on the network, then each question of `asked` put to it in the browser, which
    // leaves a screenshot in `screenshot`. Returns the page.
    std::string check_page(const std::vector<std::string> &arguments,
                           std::span<const Question> asked, const std::string &screenshot)
    {
        std::string page = folder_.path() + "/page.html";
        std::vector<std::string> command = {"env",      "-C",   folder_.path(), PROVJERI,
                                            "--format", "html", "--output",     page};
        command.insert(command.end(), arguments.begin(), arguments.end());
        Finished checked = run_process({.command = command}, {.limit = std::chrono::minutes(3)});
        EXPECT_EQ(checked.exit.status, 1) << checked.err;
        std::string html = read_file(page);
        if (html.empty()) {
            ADD_FAILURE() << "no page: " << checked.err;
            return html;
        }
        EXPECT_EQ(std::count_if(html.begin(), html.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
                  0);
        EXPECT_EQ(html.find("http:"), std::string::npos);
        EXPECT_EQ(html.find("https:"), std::string::npos);

        std::vector<std::string> browse = {"python3", BROWSER, browser_, page, screenshot};
        for (const Question &question : asked)
            browse.push_back(question.expression);
        Finished browsed = run_process({.command = browse}, {.limit = std::chrono::minutes(2)});
        EXPECT_EQ(browsed.exit.status, 0) << browsed.err << browsed.out;
        std::istringstream answers(browsed.out);
        for (const Question &question : asked) {
            std::string answer;
            std::getline(answers, answer);
            EXPECT_EQ(answer, question.answer) << question.what;
        }
        return html;
    }

    // Each learner of `of` a folder under `under`, of the fixtures of tests/learners.
    void copy_fixtures(const std::string &under,
                       const std::vector<std::pair<std::string, std::vector<std::string>>> &of)
    {
        for (const auto &[learner, files] : of) {
            fs::path own = fs::path(folder_.path()) / under / learner;
            fs::create_directories(own);
            for (const std::string &file : files)
                fs::copy_file(fs::path(LEARNERS) / file, own / fs::path(file).filename());
        }
    }

    std::string browser_;
    TempFolder folder_;
};

TEST_F(Page, InABrowser)
{
    copy_fixtures("razred", class_of);
    std::string html = check_page({"--class", "razred"}, questions, SCREENSHOT);
    // The names as character references.
    EXPECT_NE(html.find("&#x107;iro"), std::string::npos);
    EXPECT_TRUE(fs::exists(SCREENSHOT) && fs::file_size(SCREENSHOT) > 10000) << SCREENSHOT;
}

// One learner's folder makes the same page: a grid of one row, its failing cell opening its
// cases, nothing fetched.
TEST_F(Page, OfOneLearnersFolder)
{
    copy_fixtures(".", {{"zadaca", {"fault-format/circle.cpp", "correct-scanf/greeting.c"}}});
    const Question asked[] = {
        {"the one row's cells and their verdicts, and its points",
         "[...document.querySelectorAll('#grid tbody tr')].map(r => r.dataset.learner + ': ' + "
         "[...r.querySelectorAll('td[data-verdict]')].map(c => c.dataset.verdict).join(' ') + "
         "' ' + r.querySelector('td.points').textContent).join(' | ')",
         "zadaca: failed passed 5/23"},
        {"the failing cell, clicked, opens its first case and the input typed",
         "(() => { const link = document.querySelector('#grid td[data-verdict=\"failed\"] a'); "
         "link.click(); const cell = document.getElementById(link.getAttribute('href').slice(1)); "
         "return [cell.id, cell.open, cell.querySelector('article.case code.typed').textContent]"
         ".join(' | '); })()",
         "d-0-0 | true | 2\\n"},
        {"nothing fetched, no script from elsewhere",
         "performance.getEntriesByType('resource').length + ' ' + "
         "document.querySelectorAll('script[src], link, img, iframe, object, embed').length",
         "0 0"},
    };
    check_page({"zadaca"}, asked, folder_.path() + "/page.png");
}

} // namespace
