#!/usr/bin/env python3
"""Every relative link of README.md and the Markdown files under docs/ and
bench/ leads to a file, in the source tree and in an installation of the
component polarsuite into a temporary DESTDIR (share/doc/polarsuite/),
where README.md and the documents it links to are installed.

A link is [text](target) or ![alt](target); web and mail links are not
followed, and a #fragment is cut off. The link test itself is tested on a
small tree with one broken link, so that a checker that finds nothing
cannot pass.

  usage: links_test.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

LINK = re.compile(r'!?\[[^\]]*\]\(([^)\s]+)(?:\s+"[^"]*")?\)')
CODE_BLOCK = re.compile(r'^```.*?^```', re.S | re.M)
CODE_SPAN = re.compile(r'`[^`\n]*`')


def markdown_files(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.join(folder, n) for n in names if n.endswith('.md')]
    return sorted(found)


def broken_links(path):
    """The relative targets in path that lead to no file."""
    text = open(path, encoding='utf-8').read()
    text = CODE_SPAN.sub('', CODE_BLOCK.sub('', text))
    broken = []
    for target in LINK.findall(text):
        if re.match(r'^[a-z]+:', target) or target.startswith('#'):
            continue
        local = target.split('#', 1)[0]
        if not os.path.exists(os.path.join(os.path.dirname(path), local)):
            broken.append(target)
    return broken, len(LINK.findall(text))


def check_tree(label, files):
    failures, links = [], 0
    for path in files:
        broken, count = broken_links(path)
        links += count
        failures += [f'{label}: {path}: broken link {t}' for t in broken]
    return failures, links


def main():
    source, build = sys.argv[1], sys.argv[2]
    failures = []

    # The checker finds a broken link and passes a good one.
    with tempfile.TemporaryDirectory() as tree:
        os.mkdir(os.path.join(tree, 'docs'))
        open(os.path.join(tree, 'docs', 'a.md'), 'w').write('[b](b.md) [up](../gone.md#x) `[c](c.md)`\n')
        open(os.path.join(tree, 'docs', 'b.md'), 'w').write('[a](a.md#top) [web](https://example.org/x)\n')
        found, _ = check_tree('self-test', markdown_files(tree))
        if len(found) != 1 or not found[0].endswith('broken link ../gone.md#x'):
            failures.append(f'self-test: expected one broken link, got {found}')

    files = [os.path.join(source, 'README.md')] + markdown_files(os.path.join(source, 'docs')) + \
        markdown_files(os.path.join(source, 'bench'))
    found, links = check_tree('source', files)
    failures += found
    if links == 0:
        failures.append('source: no link found at all')

    with tempfile.TemporaryDirectory() as dest:
        env = dict(os.environ, DESTDIR=dest)
        subprocess.run(['cmake', '--install', build, '--prefix', '/usr', '--component', 'polarsuite'],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        manifest = os.path.join(build, 'install_manifest_polarsuite.txt')
        if os.path.exists(manifest):
            os.remove(manifest)
        doc = os.path.join(dest, 'usr', 'share', 'doc', 'polarsuite')
        installed = markdown_files(doc)
        if os.path.join(doc, 'README.md') not in installed:
            failures.append('installed: no README.md in share/doc/polarsuite')
        found, links = check_tree('installed', installed)
        failures += found
        if links == 0:
            failures.append('installed: no link found at all')

    for f in failures:
        print('FAIL:', f)
    if not failures:
        print(f'{len(files)} documents in the tree and {len(installed)} installed: every relative link resolves')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
