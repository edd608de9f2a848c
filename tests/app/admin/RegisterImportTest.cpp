/*
 * Tests jov-admin's import command end to end. Each test builds a fresh TestDatabase, writes a CSV
 * into the AdminTool's scratch directory and runs the real binary on it. It then compares the exit
 * status, the exact stdout and stderr text, and the register's row count before and after. The
 * parameterized suite sends every bad file through twice, as a dry run and then for real, and
 * expects status 5, the listed reasons and an unchanged register. The other tests cover a good
 * file imported once and refused when repeated, a repeated name that needs --allow-same-name, and
 * values that look like SQL.
 */
#include "AdminTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const std::string header = "firstname,lastname,filenumber\n";

// Returns the count as text, so callers compare it as a string or convert it with std::stoi.
std::string registerSize(const TestDatabase& db) {
    return db.superQuery("SELECT count(*) AS n FROM public.fmindividual").at(0).at("n");
}

// --- A file with a bad row is refused whole, with the line and the reason of every bad row

struct BadFileCase {
    // Becomes the test's name through the generator passed to INSTANTIATE_TEST_SUITE_P.
    const char* label;
    // Passed as the list argument of the import command, ministers or candidates.
    const char* list;
    std::string contents;
    // The text "ID:<first> <last>)" is a placeholder that the test replaces with that person's
    // register id.
    std::vector<std::string> reported; // "line N: reason", in order
};
// gtest prints a parameter through this; printing only the label keeps raw bytes such as invalid
// UTF-8 out of failure messages.
void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.label;
}

// The register-clash cases expect the demo data to hold file number 1003 and a Carmen Diaz.
// "header only" has no reported lines, which selects the "holds no rows" message.
const BadFileCase badFiles[] = {
    {"missing name", "ministers", header + "Ann,Lee,5001\n,,5002\nBo,Ma,5003\n", {"line 3: missing name"}},
    {"blank name parts", "candidates", header + "Ann,Lee,\n  ,  ,\n", {"line 3: missing name"}},
    {"duplicate file number in the file",
     "ministers",
     header + "Ann,Lee,5001\nBo,Ma,5002\nCy,Ng,5001\n",
     {"line 4: duplicate file number 5001 (also on line 2)"}},
    {"duplicate of the register",
     "ministers",
     header + "Ann,Lee,5001\nBo,Ma,1003\n",
     {"line 3: duplicate file number 1003 (in the register already)"}},
    {"non-numeric number",
     "ministers",
     header + "Ann,Lee,5001\nBo,Ma,50a2\n",
     {"line 3: file number \"50a2\" is not a number"}},
    {"negative number",
     "candidates",
     header + "Ann,Lee,-7\nBo,Ma,-\n",
     {"line 2: file number -7 is out of range (1 to 2147483647)", "line 3: file number \"-\" is not a number"}},
    {"number out of range",
     "ministers",
     header + "Ann,Lee,0\nBo,Ma,2147483648\n",
     {"line 2: file number 0 is out of range (1 to 2147483647)",
      "line 3: file number 2147483648 is out of range (1 to 2147483647)"}},
    {"missing file number of a minister",
     "ministers",
     header + "Ann,Lee,5001\nBo,Ma,\n",
     {"line 3: missing file number"}},
    {"too few columns", "ministers", header + "Ann,Lee,5001\nBo,Ma\n", {"line 3: wrong column count: 2 (expected 3)"}},
    {"too many columns", "candidates", header + "Ann,Lee,,x\n", {"line 2: wrong column count: 4 (expected 3)"}},
    {"invalid UTF-8", "ministers", header + "Ann,Lee,5001\nBo,M\xe9,5002\n", {"line 3: invalid UTF-8"}},
    {"wrong header",
     "ministers",
     "name,number\nAnn,5001\n",
     {"line 1: the header row must be firstname,lastname,filenumber", "line 2: wrong column count: 2 (expected 3)"}},
    {"lines counted across a quoted line break and a blank line",
     "ministers",
     header + "\"Ann\nMarie\",Lee,5001\n\nBo,Ma,x\n",
     {"line 5: file number \"x\" is not a number"}},
    {"every bad row reported",
     "ministers",
     header + ",,5001\nBo,Ma,5001\nCy,Ng\n",
     {"line 2: missing name", "line 3: duplicate file number 5001 (also on line 2)",
      "line 4: wrong column count: 2 (expected 3)"}},
    {"every fault of a row, counted as one row",
     "ministers",
     header + ",,10O1\nBo,Ma,5002\n",
     {"line 2: missing name", "line 2: file number \"10O1\" is not a number"}},
    {"the file's faults and its clashes with the register in one pass",
     "ministers",
     header + "Ann,Lee,1003\nBo,Ma,x\nCarmen,Diaz,5003\n",
     {"line 2: duplicate file number 1003 (in the register already)", "line 3: file number \"x\" is not a number",
      "line 4: name \"Carmen Diaz\" is in the register already (id ID:Carmen Diaz)"}},
    {"a name twice in the file",
     "candidates",
     header + "Late,Entry,\nAnn,Lee,\n late ,ENTRY,\n",
     {"line 4: name \"late ENTRY\" also on line 2"}},
    {"quoted field not closed",
     "ministers",
     header + "Ann,Lee,5001\nBo,\"Ma,5002\nCy,Ng,5003\n",
     {"line 3: a quoted field is not closed"}},
    {"quote inside a field",
     "ministers",
     header + "Ann,Lee,5001\nBo,M\"a,5002\nCy,Ng,5003\n",
     {"line 3: misplaced quote (the rest of the file was not read)"}},
    {"header only", "ministers", header, {}},
};

// Has no members of its own; each test reads its case through GetParam().
class BadImportFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadImportFile, isRefusedWithTheLineOfEveryBadRowAndNothingImported) {
    const BadFileCase& c = GetParam();
    // The demo data gives the register entries that the clash cases collide with.
    TestDatabase db(/*withDemo=*/true);
    AdminTool admin(db);
    const std::string before = registerSize(db);
    const std::string file = admin.scratch().write("list.csv", c.contents);

    // The dry run comes first and must print the same refusal as the real run, so it checks
    // clashes with the register too.
    for (const bool dryRun : {true, false}) {
        std::vector<std::string> args = {"import", c.list, file};
        if (dryRun) {
            args.push_back("--dry-run");
        }
        const AdminRun run = admin.run(args);
        EXPECT_EQ(run.status, 5) << run;
        std::string expected;
        std::set<std::string> lines;
        bool sameName = false;
        for (std::string line : c.reported) {
            // A register id is found by name: "(id ID:Carmen Diaz)".
            if (const auto at = line.find("ID:"); at != std::string::npos) {
                // Skips the 3 characters of "ID:" and drops the closing ")": "(id ID:Carmen Diaz)"
                // yields "Carmen Diaz".
                const std::string name = line.substr(at + 3, line.size() - at - 4);
                // Replaces "ID:" plus the name with the smallest id whose first and last name
                // joined by a space match, leaving "(id <id>)".
                line.replace(at, name.size() + 3,
                             db.superQuery("SELECT min(id) AS id FROM public.fmindividual WHERE firstname || ' ' || "
                                           "lastname = '" +
                                           name + "'")
                                 .at(0)
                                 .at("id"));
            }
            // The tool prefixes each reason with the file's path and a space.
            expected += file + " " + line + "\n";
            lines.insert(line.substr(0, line.find(':')));
            // Any name clash adds the --allow-same-name hint once, after all reported lines.
            sameName = sameName || line.find(": name \"") != std::string::npos;
        }
        if (sameName) {
            expected += "A name already in the register or on another line is imported only with --allow-same-name "
                        "(another person of the same name).\n";
        }
        // Counted by rows: a row with two faults is one row.
        expected += c.reported.empty()
                        ? "Nothing was imported: " + file + " holds no rows after its header.\n"
                        : "Nothing was imported: " + std::to_string(lines.size()) +
                              (lines.size() == 1 ? " row of " : " rows of ") + file + " cannot be imported.\n";
        // The whole of stderr must match, order included, so no unlisted line is allowed.
        EXPECT_EQ(run.err, expected);
        EXPECT_EQ(run.out, "");
        // Checked after both runs: neither a dry run nor a refused import may add rows.
        EXPECT_EQ(registerSize(db), before);
    }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_':
// "missing name" gives "missing_name". The cast to unsigned char keeps isalnum defined for the
// bytes of non-ASCII labels.
INSTANTIATE_TEST_SUITE_P(Cases, BadImportFile, ::testing::ValuesIn(badFiles), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.label; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

// --- A good file: a dry run imports nothing; the import adds every row once, to the list named

TEST(ImportFile, aDryRunChecksAndTheImportAddsEveryRowOnce) {
    // Demo data is loaded so the new file numbers are checked against a register that is not
    // empty.
    TestDatabase db(/*withDemo=*/true);
    AdminTool admin(db);
    const std::string before = registerSize(db);
    // A byte order mark, CRLF line ends, quoted commas and quotes, names in other scripts, leading zeros.
    const std::string file = admin.scratch().write(
        "ministers.csv", "\xEF\xBB\xBF"
                         "FirstName, LastName ,FileNumber\r\n\"Ngozi, Jr.\",\"O\"\"Neil\",005001\r\n"
                         "Zoë,Łukasiewicz,5002\r\n李,娜,5003\r\n");

    // A good dry run exits 0, prints its count on stdout and leaves the register size as it was.
    AdminRun dry = admin.run({"import", "ministers", file, "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry;
    EXPECT_EQ(dry.out, "Dry run: all 3 ministers of " + file + " can be imported. Nothing was imported.\n");
    EXPECT_EQ(registerSize(db), before);

    AdminRun imported = admin.run({"import", "ministers", file});
    EXPECT_EQ(imported.status, 0) << imported;
    EXPECT_EQ(imported.out, "Imported 3 ministers from " + file + ".\n");
    // Joining register_list shows that each row landed on the list that was named. Ordering by
    // file number makes the text fixed. The expected rows show the byte order mark and CRLF
    // removed, quotes undone and 005001 stored as 5001.
    EXPECT_EQ(db.superQuery("SELECT string_agg(format('%s|%s|%s|%s', i.firstname, i.lastname, i.ministerfilenumber, "
                            "l.list), ';' ORDER BY i.ministerfilenumber) AS r FROM public.fmindividual AS i "
                            "JOIN vote.register_list AS l ON l.individual_id = i.id")
                  .at(0)
                  .at("r"),
              "Ngozi, Jr.|O\"Neil|5001|ministers;Zoë|Łukasiewicz|5002|ministers;李|娜|5003|ministers");

    // The same file again now clashes with its own rows; only the first clash is checked, and the
    // register keeps exactly the 3 added rows.
    AdminRun again = admin.run({"import", "ministers", file});
    EXPECT_EQ(again.status, 5) << again;
    EXPECT_NE(again.err.find(file + " line 2: duplicate file number 5001 (in the register already)"), std::string::npos)
        << again;
    EXPECT_EQ(std::stoi(registerSize(db)), std::stoi(before) + 3);
}

// A candidate imported again is reported, in a dry run too, and imported only when the official confirms that
// the name is another person's; the ballot then tells the two apart only by their place, so it is a choice.
TEST(ImportFile, aRepeatedNameIsImportedOnlyWithAllowSameName) {
    // Without demo data the register starts empty, so the single row read below is the first
    // import's.
    TestDatabase db;
    AdminTool admin(db);
    const std::string first = admin.scratch().write("first.csv", header + "Late,Entry,\n");
    EXPECT_EQ(admin.run({"import", "candidates", first}).out, "Imported 1 candidate from " + first + ".\n");
    const std::string id = db.superQuery("SELECT id FROM public.fmindividual").at(0).at("id");
    const std::string again = admin.scratch().write("again.csv", header + "Ann,Lee,\nLate,Entry,\n");
    const std::string reported = again + " line 3: name \"Late Entry\" is in the register already (id " + id + ")";
    for (const bool dryRun : {true, false}) {
        std::vector<std::string> args = {"import", "candidates", again};
        if (dryRun) {
            args.push_back("--dry-run");
        }
        const AdminRun refused = admin.run(args);
        EXPECT_EQ(refused.status, 5) << refused;
        // The clash must be the first line of stderr, both in the dry run and in the real run.
        EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), reported) << refused;
        EXPECT_NE(refused.err.find("Nothing was imported: 1 row of " + again), std::string::npos) << refused;
    }
    // Still only the first import's row after both refusals.
    EXPECT_EQ(registerSize(db), "1");

    // With the flag the clash is still reported, on stdout with a suffix, and the run succeeds.
    const AdminRun dry = admin.run({"import", "candidates", again, "--dry-run", "--allow-same-name"});
    EXPECT_EQ(dry.status, 0) << dry;
    EXPECT_EQ(dry.out, reported + " (--allow-same-name)\nDry run: all 2 candidates of " + again +
                           " can be imported. Nothing was imported.\n");
    EXPECT_EQ(registerSize(db), "1");
    const AdminRun confirmed = admin.run({"import", "candidates", again, "--allow-same-name"});
    EXPECT_EQ(confirmed.status, 0) << confirmed;
    EXPECT_EQ(confirmed.out, reported + " (--allow-same-name)\nImported 2 candidates from " + again + ".\n");
    // The repeated name was stored as a second person, not merged with the first.
    EXPECT_EQ(db.superQuery("SELECT count(*) AS n FROM public.fmindividual WHERE firstname = 'Late'").at(0).at("n"),
              "2");
}

// A value of the file never becomes SQL: it is stored as written.
TEST(ImportFile, aNameThatLooksLikeSqlIsStoredAsItIs) {
    TestDatabase db;
    AdminTool admin(db);
    // The value holds a quote, a statement separator and a comment marker, so it would break any
    // query built by pasting text together.
    const std::string name = "x'); DROP TABLE public.fmindividual; --";
    // The last name, an array literal with a backslash and a quote, tests the array the rows travel in.
    const std::string file = admin.scratch().write("candidates.csv", header + "\"" + name + R"(",",{\""}",)" + "\n");
    AdminRun run = admin.run({"import", "candidates", file});
    EXPECT_EQ(run.status, 0) << run;
    const auto rows = db.superQuery("SELECT firstname, lastname FROM public.fmindividual");
    // Exactly one row shows the table survived and the name was not split into other rows; it also
    // guards rows[0] below.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("firstname"), name);
    EXPECT_EQ(rows[0].at("lastname"), R"(,{\"})");
}

} // namespace
