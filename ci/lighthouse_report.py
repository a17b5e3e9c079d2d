#!/usr/bin/python3
"""Reads Lighthouse's JSON reports of the page and says how it scored.

    ci/lighthouse_report.py [--threshold T] [--record-only CATEGORY]... PRESET=REPORT...

Prints, in Markdown, a table of the categories' scores (a row per preset),
then the performance metrics that make the performance score. Every category
scored below the threshold (default 0.95), except those named with
--record-only, fails the check: it is named, with its preset and the titles
of the audits that cost it points, on stderr, and the exit status is 1.
ci/lighthouse.sh runs it over the reports it made.
"""

import argparse
import json
import sys
from typing import Any, Dict, List, Tuple

CATEGORIES = [
    ('performance', 'performance'),
    ('accessibility', 'accessibility'),
    ('best-practices', 'best practices'),
    ('seo', 'SEO'),
]
# The metrics the performance score is made of, with their weights in
# Lighthouse 12's scoring.
METRICS = [
    ('first-contentful-paint', 'FCP'),
    ('largest-contentful-paint', 'LCP'),
    ('total-blocking-time', 'TBT'),
    ('cumulative-layout-shift', 'CLS'),
    ('speed-index', 'SI'),
]


def load(argument: str) -> Tuple[str, Dict[str, Any]]:
    preset, sep, path = argument.partition('=')
    if not sep or not preset or not path:
        raise SystemExit(f'lighthouse_report: {argument!r} is not PRESET=REPORT')
    try:
        with open(path, encoding='utf-8') as report:
            return preset, json.load(report)
    except (OSError, ValueError) as error:
        raise SystemExit(f'lighthouse_report: cannot read {path}: {error}')


def score_text(score: Any) -> str:
    return 'none' if score is None else f'{score:.2f}'


def costly_audits(report: Dict[str, Any], category: str) -> List[str]:
    """The audits of CATEGORY that cost it points, the heaviest first: each
    as its title, its score and, where it has one, what it measured."""
    audits = report['audits']
    found = []
    for ref in report['categories'][category]['auditRefs']:
        audit = audits.get(ref['id'])
        if not audit or ref.get('weight', 0) == 0:
            continue
        score = audit.get('score')
        if score is None or score >= 1:
            continue
        shown = audit.get('displayValue')
        found.append((ref['weight'] * (1 - score),
                      f"{audit['title']} ({score_text(score)}"
                      + (f', {shown}' if shown else '') + ')'))
    found.sort(key=lambda item: -item[0])
    return [text for _, text in found]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--threshold', type=float, default=0.95)
    parser.add_argument('--record-only', action='append', default=[],
                        choices=[name for name, _ in CATEGORIES],
                        help='a category whose score is recorded, not checked')
    parser.add_argument('reports', nargs='+', metavar='PRESET=REPORT')
    args = parser.parse_args()
    reports = [load(argument) for argument in args.reports]

    print('| preset | ' + ' | '.join(title for _, title in CATEGORIES) + ' |')
    print('| --- ' * (len(CATEGORIES) + 1) + '|')
    failures = []
    for preset, report in reports:
        cells = []
        for name, title in CATEGORIES:
            category = report['categories'].get(name)
            if category is None:
                raise SystemExit(f'lighthouse_report: the {preset} report has no {title}')
            score = category['score']
            below = score is None or score < args.threshold
            cells.append(score_text(score) + (' (below)' if below else ''))
            if below and name not in args.record_only:
                failures.append((preset, title, score, costly_audits(report, name)))
        print(f'| {preset} | ' + ' | '.join(cells) + ' |')
    print()
    print('| preset | ' + ' | '.join(title for _, title in METRICS) + ' |')
    print('| --- ' * (len(METRICS) + 1) + '|')
    for preset, report in reports:
        cells = []
        for name, _ in METRICS:
            audit = report['audits'].get(name, {})
            cells.append(f"{audit.get('displayValue', '-')} ({score_text(audit.get('score'))})")
        print(f'| {preset} | ' + ' | '.join(cells) + ' |')
    for preset, title, score, audits in failures:
        print(f'{title} under the {preset} preset scored '
              f'{score_text(score)}, below {args.threshold:.2f}: '
              + ('; '.join(audits) if audits else 'no audit of it lost points'),
              file=sys.stderr)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
