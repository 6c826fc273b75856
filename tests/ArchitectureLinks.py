#!/usr/bin/env python3
"""Holds the "may use" column of docs/ARCHITECTURE.md to the build: every
target of a part links only the parts and the libraries its row names. The
build writes what each target links to part-links.txt (the top
CMakeLists.txt); the system's own libraries (ole32, dl, ...) are every part's
to use and are not named.

Usage: ArchitectureLinks.py ARCHITECTURE.md part-links.txt
"""
import re
import sys

# The libraries of others a row may name, by the targets CMake knows them by.
LIBRARIES = {
    "Boost::headers": "Boost",
    "CLI11::CLI11": "CLI11",
    "nlohmann_json::nlohmann_json": "nlohmann-json",
    "benchmark::benchmark": "Google Benchmark",
}


def may_use(path):
    """{folder: set of what its row names} from the table's rows."""
    rows = {}
    with open(path, encoding="utf-8") as text:
        for line in text:
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            match = re.fullmatch(r"`(\w+)/`", cells[0]) if len(cells) == 3 else None
            if match:
                rows[match.group(1)] = {name.strip().strip("`") for name in cells[2].split(",")}
    return rows


def links(path):
    """[(folder, target, [linked])] as the build wrote them."""
    found = []
    with open(path, encoding="utf-8") as text:
        for line in text:
            head, _, linked = line.partition(":")
            folder, target = head.split()
            found.append((folder, target, linked.split()))
    return found


def main():
    rows = may_use(sys.argv[1])
    built = links(sys.argv[2])
    folder_of = {target: folder for folder, target, _ in built}
    problems = []
    for folder, target, linked in built:
        if folder not in rows:
            problems.append(f"{folder}/ has no row, but the build has its target {target}")
            continue
        allowed = rows[folder]
        for link in dict.fromkeys(linked):
            used = folder_of.get(link) or LIBRARIES.get(link)
            if used is None or used == folder or "everything" in allowed:
                continue
            if used not in allowed:
                problems.append(f"{folder}/'s {target} links {link}, of {used}, which its row does not name")
    for problem in problems:
        print(f"ArchitectureLinks: {problem}")
    print(f"ArchitectureLinks: {len(built)} targets checked against {len(rows)} rows, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
