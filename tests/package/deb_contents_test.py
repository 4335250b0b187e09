"""The Debian package, made by CPack from the build: its files are those the
tree says it installs, no more and no fewer, and its Depends names exactly the
Debian packages the installed files need: the owners of the libraries its
programs and modules link (their NEEDED entries, found as the dynamic
linker finds them), the Python it was built for, and the owners of the
modules its Python sources import. lintian, where installed, finds no error.

    deb_contents_test.py BUILD_DIR SOURCE_DIR CPACK

Exits 77 (skipped) where the Debian tools are missing.
"""

import ast
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SKIPPED = 77
PACKAGE_DIR = "usr/lib/python3/dist-packages/q7est"


def run(*command, cwd=None):
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(map(str, command))} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout


def make_package(cpack, build, work):
    run(cpack, "--config", build / "CPackConfig.cmake", "-B", work)
    debs = list(work.glob("q7est_*_amd64.deb"))
    if len(debs) != 1:
        sys.exit(f"cpack made {[d.name for d in work.iterdir()]}, not one q7est_VERSION_amd64.deb")
    return debs[0]


def expected_files(build, source):
    """What the package must hold, from the tree and the build: the programs
    built, the manual page, every source of the Python package with its
    modules, the documents, the examples, the unit, the overrides."""
    files = {"usr/bin/q7est", "usr/share/man/man1/q7est.1.gz",
             "usr/share/doc/q7est/copyright", "usr/share/doc/q7est/changelog.gz",
             "lib/systemd/system/q7est.service", "usr/share/lintian/overrides/q7est"}
    if (build / "q7est-basin").exists():
        files |= {"usr/bin/q7est-basin", "usr/share/man/man1/q7est-basin.1.gz"}
    modules = {f"{PACKAGE_DIR}/{p.name}" for p in (build / "python" / "q7est").glob("*.so")}
    if modules:  # the Python package, where it was built
        files |= modules | {f"{PACKAGE_DIR}/{p.name}" for p in (source / "python" / "q7est").glob("*.py")}
    files |= {f"usr/share/doc/q7est/examples/{p.name}" for p in (source / "examples").iterdir()}
    return files


def listed_files(deb):
    """The package's files and links (not its folders), without the ./"""
    names = set()
    for line in run("dpkg-deb", "--contents", deb).splitlines():
        if not line.startswith("d"):
            name = line.split(None, 5)[5].split(" -> ")[0]
            names.add(name.removeprefix("./"))
    return names


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def library_paths():
    """soname -> path, as ldconfig's cache holds them for x86-64."""
    paths = {}
    for line in run("ldconfig", "-p").splitlines()[1:]:
        m = re.match(r"\s*(\S+) \((.*)\) => (\S+)$", line)
        if m and "x86-64" in m.group(2):
            paths.setdefault(m.group(1), m.group(3))
    return paths


def owner(path):
    """The Debian package holding path, trying it as given, resolved, and
    with or without /usr (Debian 12's merged /usr names files either way)."""
    tries = [path, os.path.realpath(path)]
    for p in list(tries):
        tries.append(p.removeprefix("/usr") if p.startswith("/usr/") else "/usr" + p)
    for p in tries:
        done = subprocess.run(["dpkg", "-S", p], capture_output=True, text=True)
        if done.returncode == 0:
            return done.stdout.split(":")[0].split(",")[0].strip()
    sys.exit(f"no Debian package holds {path}")


def linked_packages(root):
    paths = library_paths()
    needed = {}
    for f in sorted(p for p in root.rglob("*") if p.is_file() and not p.is_symlink() and is_elf(p)):
        for line in run("objdump", "-p", f).splitlines():
            m = re.match(r"\s*NEEDED\s+(\S+)$", line)
            if m:
                if m.group(1) not in paths:
                    sys.exit(f"{f.relative_to(root)} links {m.group(1)}, which ldconfig does not know")
                needed[owner(paths[m.group(1)])] = f.relative_to(root)
    return needed


def optional_imports(tree):
    """The import statements tried under `except ImportError`: modules used
    where they are installed, needed by nothing."""
    optional = set()
    for node in ast.walk(tree):
        if not isinstance(node, ast.Try):
            continue
        caught = {getattr(h.type, "id", None) for h in node.handlers}
        if caught & {"ImportError", "ModuleNotFoundError"}:
            for statement in node.body:
                optional.update(id(n) for n in ast.walk(statement))
    return optional


def imported_packages(root):
    """The Debian packages of every module the Python sources import (but
    the standard library's, the package's own and those tried only where
    installed), and python3."""
    needed = {}
    for f in sorted((root / PACKAGE_DIR).glob("*.py")):  # none where it was not built
        tree = ast.parse(f.read_text(), str(f))
        optional = optional_imports(tree)
        for node in ast.walk(tree):
            if id(node) in optional:
                continue
            if isinstance(node, ast.Import):
                names = [a.name for a in node.names]
            elif isinstance(node, ast.ImportFrom) and node.level == 0:
                names = [node.module]
            else:
                continue
            for name in {n.split(".")[0] for n in names} - set(sys.stdlib_module_names) - {"q7est"}:
                # A package's __init__.py has one owner; its folder may have
                # several (pandas's is python3-pandas-lib's too).
                where = Path("/usr/lib/python3/dist-packages") / name / "__init__.py"
                if not where.exists():
                    sys.exit(f"{f.name} imports {name}, which Debian's python3 does not hold as a package")
                needed[owner(str(where))] = f.name
        needed.setdefault("python3", f.name)
    return needed


def depends(deb):
    """Depends as {package: [constraints]}."""
    field = run("dpkg-deb", "--field", deb, "Depends").strip()
    named = {}
    for item in field.split(","):
        if "|" in item:
            sys.exit(f"Depends has an alternative, {item.strip()}: every need is one package")
        m = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]*)\s*(?:\((.*)\))?\s*", item)
        if not m:
            sys.exit(f"cannot read the Depends item {item!r}")
        named.setdefault(m.group(1), []).append(m.group(2))
    return named


def check_python_range(root, named):
    """The modules' ABI names one minor version of Python; Depends holds the
    package to it: python3 (>= 3.Y~) and python3 (<< 3.Y+1)."""
    if not (root / PACKAGE_DIR).exists():
        return
    tags = {re.search(r"cpython-3(\d+)-", p.name).group(1) for p in (root / PACKAGE_DIR).glob("*.so")}
    if len(tags) != 1:
        sys.exit(f"the modules are built for several Pythons: {tags}")
    minor = int(tags.pop())
    want = sorted([f">= 3.{minor}~", f"<< 3.{minor + 1}"])
    got = sorted(c for c in named.get("python3", []) if c)
    if got != want:
        sys.exit(f"Depends gives python3 {got}; the modules are for Python 3.{minor}: want {want}")


def check_service_disabled(work, deb, root):
    """Installing enables nothing: no .wants link, no systemctl enable."""
    wants = [p for p in root.rglob("*.wants")]
    if wants:
        sys.exit(f"the package holds {wants}")
    control = work / "control"
    run("dpkg-deb", "--control", deb, control)
    for script in control.iterdir():
        commands = [line for line in script.read_text().splitlines() if not line.lstrip().startswith("#")]
        if any(re.search(r"\benable\b", line) for line in commands):
            sys.exit(f"the maintainer script {script.name} enables something")


def main():
    build, source, cpack = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3]
    missing = [t for t in ("dpkg-deb", "dpkg-shlibdeps", "dpkg", "file", "objdump", "ldconfig") if not shutil.which(t)]
    if missing:
        print(f"skipped: the Debian package needs {', '.join(missing)} (apt-get install dpkg-dev file binutils)")
        return SKIPPED
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        deb = make_package(cpack, build, work)
        got, want = listed_files(deb), expected_files(build, source)
        if got != want:
            sys.exit(f"the package's files differ from the tree's:\n  not in the package: {sorted(want - got)}"
                     f"\n  in the package only: {sorted(got - want)}")
        root = work / "root"
        run("dpkg-deb", "--extract", deb, root)
        needed = linked_packages(root)
        needed.update(imported_packages(root))
        named = depends(deb)
        if set(named) != set(needed):
            sys.exit(f"Depends names {sorted(named)};\nthe files need {sorted(needed)}:\n"
                     + "".join(f"  {p}: {needed[p]}\n" for p in sorted(set(needed) - set(named)))
                     + "".join(f"  {p}: needed by nothing\n" for p in sorted(set(named) - set(needed))))
        check_python_range(root, named)
        check_service_disabled(work, deb, root)
        if shutil.which("lintian"):
            done = subprocess.run(["lintian", "--fail-on", "error", deb], capture_output=True, text=True)
            print(done.stdout, end="")
            if done.returncode != 0:
                sys.exit(f"lintian finds errors:\n{done.stdout}{done.stderr}")
        else:
            print("lintian is not installed: its check is left out")
        print(f"{deb.name}: {len(got)} files as the tree has them; Depends {', '.join(sorted(named))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
