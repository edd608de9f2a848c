/*
 * Builds deterministic candidate lists for the benchmarks. makeCandidates draws a first name, a
 * capital initial and a last name per row from the two tables with a fixed-seed generator, and
 * numbers the rows 1 to n. candidates keeps one result per count. Every benchmark that asks for
 * the same n therefore measures the same names in the same order, and repeated requests in one
 * process cost a single build.
 */
#pragma once

// Candidates with realistic full names for the benchmarks, made the same way in every program so that their
// figures compare.

#include "Candidate.h"
#include "CandidateList.h"

#include <cstddef>
#include <map>
#include <random>
#include <string>

namespace benchdata {

using ListRows = VeltoSessionBasedDataSource::ListRows;

// Picked uniformly by index. Adding, removing or reordering entries changes which name each draw
// yields, so figures from before and after such a change no longer compare.
inline const char* const firstNames[] = {
    "James",     "Mary",      "John",        "Patricia", "Robert",    "Jennifer", "Michael",   "Linda",    "William",
    "Elizabeth", "David",     "Barbara",     "Richard",  "Susan",     "Joseph",   "Jessica",   "Thomas",   "Sarah",
    "Charles",   "Karen",     "Christopher", "Nancy",    "Daniel",    "Lisa",     "Matthew",   "Margaret", "Anthony",
    "Betty",     "Mark",      "Sandra",      "Donald",   "Ashley",    "Steven",   "Dorothy",   "Paul",     "Kimberly",
    "Andrew",    "Emily",     "Joshua",      "Donna",    "Kenneth",   "Michelle", "Kevin",     "Carol",    "Brian",
    "Amanda",    "George",    "Melissa",     "Edward",   "Deborah",   "Ronald",   "Stephanie", "Timothy",  "Rebecca",
    "Jason",     "Laura",     "Jeffrey",     "Sharon",   "Ryan",      "Cynthia",  "Jacob",     "Kathleen", "Gary",
    "Amy",       "Nicholas",  "Shirley",     "Eric",     "Angela",    "Jonathan", "Helen",     "Stephen",  "Anna",
    "Larry",     "Brenda",    "Justin",      "Pamela",   "Scott",     "Nicole",   "Brandon",   "Emma",     "Frank",
    "Samantha",  "Benjamin",  "Katherine",   "Gregory",  "Christine", "Samuel",   "Debra",     "Raymond",  "Rachel",
    "Patrick",   "Catherine", "Alexander",   "Carolyn",  "Jack",      "Janet",    "Dennis",    "Ruth",     "Jerry",
    "Maria",     "Tyler",     "Heather",     "Aaron",    "Diane",     "Jose",     "Virginia",  "Adam",     "Julie",
    "Henry",     "Joyce",     "Nathan",      "Victoria", "Douglas",   "Olivia",   "Zachary",   "Kelly",    "Peter",
    "Christina", "Kyle",      "Lauren",      "Walter",   "Joan",      "Ethan",    "Evelyn",    "Jeremy",   "Judith",
    "Harold",    "Megan",     "Keith",       "Cheryl",   "Christian", "Andrea",   "Roger",     "Hannah",   "Noah",
    "Martha",    "Gerald",    "Jacqueline",  "Carl",     "Frances",   "Terry",    "Gloria",    "Sean",     "Ann",
    "Austin",    "Teresa",    "Arthur",      "Kathryn",  "Lawrence",  "Sara",     "Jesse",     "Janice",   "Dylan",
    "Jean",      "Bryan",     "Alice",       "Joe",      "Madison",   "Jordan",   "Doris",     "Billy",    "Abigail",
    "Bruce",     "Julia",     "Albert",      "Judy",     "Willie",    "Grace",    "Gabriel",   "Denise",   "Logan",
    "Amber",     "Alan",      "Marilyn",     "Juan",     "Beverly",   "Wayne",    "Danielle",  "Roy",      "Theresa",
    "Ralph",     "Sophia",    "Randy",       "Marie",    "Eugene",    "Diana",    "Vincent",   "Brittany", "Russell",
    "Natalie",   "Elijah",    "Isabella",    "Louis",    "Charlotte", "Bobby",    "Rose",      "Philip",   "Alexis",
    "Johnny",    "Kayla",     "Ursula",      "Quentin",  "Yvonne",    "Xavier",   "Irene",     "Oscar",    "Fiona",
};

// Drawn from separately from the first names, so a name found in both tables, such as James, can
// take either place.
inline const char* const lastNames[] = {
    "Smith",      "Johnson",   "Williams", "Brown",     "Jones",    "Garcia",   "Miller",    "Davis",      "Rodriguez",
    "Martinez",   "Hernandez", "Lopez",    "Gonzalez",  "Wilson",   "Anderson", "Thomas",    "Taylor",     "Moore",
    "Jackson",    "Martin",    "Lee",      "Perez",     "Thompson", "White",    "Harris",    "Sanchez",    "Clark",
    "Ramirez",    "Lewis",     "Robinson", "Walker",    "Young",    "Allen",    "King",      "Wright",     "Scott",
    "Torres",     "Nguyen",    "Hill",     "Flores",    "Green",    "Adams",    "Nelson",    "Baker",      "Hall",
    "Rivera",     "Campbell",  "Mitchell", "Carter",    "Roberts",  "Gomez",    "Phillips",  "Evans",      "Turner",
    "Diaz",       "Parker",    "Cruz",     "Edwards",   "Collins",  "Reyes",    "Stewart",   "Morris",     "Morales",
    "Murphy",     "Cook",      "Rogers",   "Gutierrez", "Ortiz",    "Morgan",   "Cooper",    "Peterson",   "Bailey",
    "Reed",       "Kelly",     "Howard",   "Ramos",     "Kim",      "Cox",      "Ward",      "Richardson", "Watson",
    "Brooks",     "Chavez",    "Wood",     "James",     "Bennett",  "Gray",     "Mendoza",   "Ruiz",       "Hughes",
    "Price",      "Alvarez",   "Castillo", "Sanders",   "Patel",    "Myers",    "Long",      "Ross",       "Foster",
    "Jimenez",    "Powell",    "Jenkins",  "Perry",     "Russell",  "Sullivan", "Bell",      "Coleman",    "Butler",
    "Henderson",  "Barnes",    "Gonzales", "Fisher",    "Vasquez",  "Simmons",  "Romero",    "Jordan",     "Patterson",
    "Alexander",  "Hamilton",  "Graham",   "Reynolds",  "Griffin",  "Wallace",  "Moreno",    "West",       "Cole",
    "Hayes",      "Bryant",    "Herrera",  "Gibson",    "Ellis",    "Tran",     "Medina",    "Aguilar",    "Stevens",
    "Murray",     "Ford",      "Castro",   "Marshall",  "Owens",    "Harrison", "Fernandez", "McDonald",   "Woods",
    "Washington", "Kennedy",   "Wells",    "Vargas",    "Henry",    "Chen",     "Freeman",   "Webb",       "Tucker",
    "Guzman",     "Burns",     "Crawford", "Olson",     "Simpson",  "Porter",   "Hunter",    "Gordon",     "Mendez",
    "Silva",      "Shaw",      "Snyder",   "Mason",     "Dixon",    "Munoz",    "Hunt",      "Hicks",      "Holmes",
    "Palmer",     "Wagner",    "Black",    "Robertson", "Boyd",     "Rose",     "Stone",     "Salazar",    "Fox",
    "Warren",     "Mills",     "Meyer",    "Rice",      "Schmidt",  "Garza",    "Daniels",   "Ferguson",   "Nichols",
    "Stephens",   "Soto",      "Weaver",   "Ryan",      "Gardner",  "Payne",    "Grant",     "Dunn",       "Kelley",
};

// n candidates with realistic full names ("Margaret L. Thompson"), in a fixed random order, as the server
// would hand them over. Names repeat now and then, as they do in large lists.
inline ListRows makeCandidates(std::size_t n) {
    // A fixed seed makes std::mt19937 produce the same sequence on every run. The distributions
    // built on it give the same picks as long as the standard library implementation is the same.
    std::mt19937 random(4242);
    // The bounds are inclusive: 0 to size minus 1 covers every index of the table and nothing past
    // its end.
    std::uniform_int_distribution<std::size_t> first(0, std::size(firstNames) - 1);
    std::uniform_int_distribution<std::size_t> last(0, std::size(lastNames) - 1);
    // Drawn as an int between the codes of 'A' and 'Z' inclusive, then narrowed to char below,
    // giving one capital letter.
    std::uniform_int_distribution<int> initial('A', 'Z');
    ListRows rows;
    // Reserving n up front keeps the loop free of reallocation; n = 0 yields an empty list.
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto candidate = VeltoSessionBasedObject::create<Candidate>(nullptr);
        // IDs follow generation order, not name order; for example, the third row drawn gets ID 3
        // wherever its name sorts.
        candidate->setID(static_cast<std::int32_t>(i + 1));
        // Joins the first name, a space, the initial, a period and a space, then the last name.
        // For example, draws that pick Margaret, L and Thompson give "Margaret L. Thompson".
        candidate->setName(std::string(firstNames[first(random)]) + ' ' + static_cast<char>(initial(random)) + ". " +
                           lastNames[last(random)]);
        rows.push_back(std::move(candidate));
    }
    return rows;
}

// Each distinct n is built once per process and then served from the map. Callers fetch their rows
// before their timed loop, so generation never counts in a measurement.
inline const ListRows& candidates(std::size_t n) {
    static std::map<std::size_t, ListRows> cache;
    auto it = cache.find(n);
    if (it == cache.end()) {
        // emplace returns the new entry's iterator. std::map never moves its entries and nothing
        // here erases them, so references handed out earlier stay valid as other counts are added.
        it = cache.emplace(n, makeCandidates(n)).first;
    }
    // The rows are handed out by reference, not copied. A caller that needs its own order copies
    // the vector first, as the stable-sort baseline does.
    return it->second;
}

} // namespace benchdata
