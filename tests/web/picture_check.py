"""Comparing a frame of the page with a frame of the Linux program: the
same picture when at least 99.8 % of the pixels are equal and at most 0.1 %
are more than one level apart in some channel. The rest may differ on
silhouette edges, where Chromium's SwiftShader and Mesa's llvmpipe cover
pixels differently; a cube turned by one degree more changes far more."""

from dataclasses import dataclass

EQUAL_SHARE = 0.998
MORE_THAN_ONE_LEVEL_SHARE = 0.001
# A frame that shows the cubes lights at least this many pixels at 700 x 500.
FEWEST_LIT = 10000


@dataclass(frozen=True)
class Comparison:
    pixels: int
    unequal: int
    more_than_one_level: int

    @property
    def equal_share(self):
        return 1 - self.unequal / self.pixels

    @property
    def far_share(self):
        return self.more_than_one_level / self.pixels

    @property
    def same_picture(self):
        return (self.equal_share >= EQUAL_SHARE
                and self.far_share <= MORE_THAN_ONE_LEVEL_SHARE)

    def __str__(self):
        return (f"{100 * self.equal_share:.3f} % of {self.pixels} pixels equal, "
                f"{100 * self.far_share:.3f} % more than one level apart")


def compare(a, b):
    """a, b: (width, height, RGB bytes)."""
    if a[:2] != b[:2]:
        raise AssertionError(f"pictures of {a[0]} x {a[1]} and {b[0]} x {b[1]} pixels")
    pa, pb = a[2], b[2]
    unequal = far = 0
    for i in range(0, len(pa), 3):
        d = max(abs(pa[i] - pb[i]), abs(pa[i + 1] - pb[i + 1]), abs(pa[i + 2] - pb[i + 2]))
        if d:
            unequal += 1
            if d > 1:
                far += 1
    return Comparison(a[0] * a[1], unequal, far)


def lit_pixels(picture):
    data = picture[2]
    return sum(1 for i in range(0, len(data), 3) if data[i] or data[i + 1] or data[i + 2])
