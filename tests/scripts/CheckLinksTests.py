#!/usr/bin/env python3
"""scripts/check-links on small documentation trees: which links it accepts, which it reports
and on which line, and its exit status."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / 'scripts' / 'check-links'

# The page every case links into.
TARGET_PAGE = textwrap.dedent('''\
    # Target page

    ## What "solved" means

    ## The `evolve` options

    ## Speed: 2x, [fast](other.md)

    ## Notes
    ## Notes

    <a id="custom-place"></a>

    ```
    # A comment in a code block, not a heading
    ```
    ''')

# (name, line in docs/page.md, broken): each line holds one link.
CASES = [
    ('a page beside it', '[t](target.md)', False),
    ('an image', '![picture](picture.png)', False),
    ('a folder', '[folder](sub)', False),
    ('up a level', '[readme](../README.md)', False),
    ('a heading with quotes', '[t](target.md#what-solved-means)', False),
    ('a heading with code', '[t](target.md#the-evolve-options)', False),
    ('a heading with a link and punctuation', '[t](target.md#speed-2x-fast)', False),
    ('a repeated heading, first', '[t](target.md#notes)', False),
    ('a repeated heading, second', '[t](target.md#notes-1)', False),
    ('an HTML anchor', '[t](target.md#custom-place)', False),
    ('a heading of its own page', '[t](#own-heading)', False),
    ('a title after the target', '[t](target.md "The target")', False),
    ('a web address', '[t](https://example.invalid/missing.md#nowhere)', False),
    ('a mail address', '[t](mailto:nobody@example.invalid)', False),
    ('inline code', '`[t](missing-in-code.md)`', False),
    ('a missing page', '[t](missing.md)', True),
    ('a missing image', '![picture](missing.png)', True),
    ('a wrong folder', '[readme](README.md)', True),
    ('a missing heading', '[t](target.md#no-such-heading)', True),
    ('a missing heading of its own page', '[t](#no-such-heading)', True),
    ('a heading spelt as written', '[t](target.md#What-solved-means)', True),
    ('a repeated heading, third', '[t](target.md#notes-2)', True),
    ('a comment in a code block', '[t](target.md#a-comment-in-a-code-block-not-a-heading)', True),
    ('an anchor into a picture', '![picture](picture.png#top)', True),
]


class CheckLinks(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix='check-links-'))
        self.addCleanup(shutil.rmtree, self.root)
        docs = self.root / 'docs'
        (docs / 'sub').mkdir(parents=True)
        (docs / 'target.md').write_text(TARGET_PAGE)
        (docs / 'other.md').write_text('# Other\n')
        (docs / 'picture.png').write_bytes(b'\x89PNG')
        (self.root / 'README.md').write_text('# Readme\n')

    def run_script(self, *arguments, script=SCRIPT):
        return subprocess.run([sys.executable, str(script), *arguments], cwd=self.root,
                              capture_output=True, text=True)

    def test_each_link_is_accepted_or_reported_on_its_line(self):
        lines = ['# Page', '', '## Own heading', '']
        expected = []
        for name, link, broken in CASES:
            lines.append(link)
            if broken:
                expected.append((name, f'docs/page.md:{len(lines)}: broken link', link))
        (self.root / 'docs' / 'page.md').write_text('\n'.join(lines) + '\n')

        result = self.run_script('docs/page.md')

        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        reported = result.stdout.splitlines()
        self.assertEqual(len(reported), len(expected), result.stdout)
        for (name, prefix, link), line in zip(expected, reported):
            with self.subTest(name):
                self.assertTrue(line.startswith(prefix), line)
                target = link[link.index('](') + 2:-1]
                self.assertIn(f'({target})', line)

    def test_a_link_whose_text_runs_onto_the_next_line_is_checked(self):
        (self.root / 'docs' / 'page.md').write_text(
            'See [the first\npage](missing.md) and [the\nsecond](target.md#notes).\n')
        result = self.run_script('docs/page.md')
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(),
                         ['docs/page.md:2: broken link (missing.md): missing.md does not exist'])

    def test_links_in_code_blocks_are_examples(self):
        (self.root / 'docs' / 'page.md').write_text(textwrap.dedent('''\
            ```
            [t](missing.md)
            ```
            ~~~ markdown
            ![p](missing.png)
            ```
            still code
            ~~~
            [t](target.md)
            '''))
        result = self.run_script('docs/page.md')
        self.assertEqual((result.returncode, result.stdout), (0, ''))

    def test_without_arguments_it_checks_the_readme_and_every_docs_page(self):
        scripts = self.root / 'scripts'
        scripts.mkdir()
        shutil.copy(SCRIPT, scripts / 'check-links')
        (self.root / 'README.md').write_text(
            '# Readme\n\n[Docs](docs/target.md#notes) [gone](docs/gone.md)\n')
        (self.root / 'docs' / 'other.md').write_text('# Other\n\n[t](target.md#nowhere)\n')
        (self.root / 'docs' / 'nested').mkdir()
        (self.root / 'docs' / 'nested' / 'deeper.md').write_text('[t](missing.md)\n')

        result = self.run_script(script=scripts / 'check-links')

        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(), [
            'README.md:3: broken link (docs/gone.md): docs/gone.md does not exist',
            'docs/other.md:3: broken link (target.md#nowhere): no heading "#nowhere" in target.md',
        ])

    def test_a_tree_without_broken_links_passes_silently(self):
        (self.root / 'README.md').write_text('# Readme\n\n![p](docs/picture.png) [t](docs/target.md#notes-1)\n')
        result = self.run_script('README.md', 'docs/target.md', 'docs/other.md')
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, '', ''))

    def test_a_page_that_does_not_exist_is_reported(self):
        result = self.run_script('docs/absent.md')
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(), ['check-links: docs/absent.md: no such file'])


if __name__ == '__main__':
    unittest.main()
