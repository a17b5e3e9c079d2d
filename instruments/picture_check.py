"""Comparing a frame of the page with a frame of the Linux program: the
same picture when at least 99.8 % of the pixels are equal and at most 0.1 %
are more than one level apart in some channel. The rest may differ on
silhouette edges, where Chromium's SwiftShader and Mesa's llvmpipe cover
pixels differently; a cube turned by one degree more changes far more."""

from dataclasses import dataclass

# A frame: its width, its height and its RGB bytes, row by row.
Picture = tuple[int, int, bytes]

EQUAL_SHARE = 0.998
MORE_THAN_ONE_LEVEL_SHARE = 0.001
# Of a picture drawn at twice the pixels and halved (halved), at most this
# share may be more than one level from the picture drawn at its size.
HALVED_FAR_SHARE = 0.01
# A frame that shows the cubes lights at least this many pixels at 700 x 500.
FEWEST_LIT = 10000


@dataclass(frozen=True)
class Comparison:
    pixels: int
    unequal: int
    more_than_one_level: int

    @property
    def equal_share(self) -> float:
        return 1 - self.unequal / self.pixels

    @property
    def far_share(self) -> float:
        return self.more_than_one_level / self.pixels

    @property
    def close_picture(self) -> bool:
        """The same picture drawn at twice the pixels each way and halved:
        edges that fall across a pixel come out as shades between."""
        return self.far_share <= HALVED_FAR_SHARE

    @property
    def same_picture(self) -> bool:
        return (self.equal_share >= EQUAL_SHARE
                and self.far_share <= MORE_THAN_ONE_LEVEL_SHARE)

    def __str__(self) -> str:
        return (f"{100 * self.equal_share:.3f} % of {self.pixels} pixels equal, "
                f"{100 * self.far_share:.3f} % more than one level apart")


def compare(a: Picture, b: Picture) -> Comparison:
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


def lit_pixels(picture: Picture) -> int:
    data = picture[2]
    return sum(1 for i in range(0, len(data), 3) if data[i] or data[i + 1] or data[i + 2])


def halved(picture: Picture) -> Picture:
    """A picture of twice the pixels each way, each 2 x 2 block averaged into
    one pixel (rounded): what it shows at the size of a picture of half its
    pixels. Smooth shading interpolates linearly, so inside a face the
    average of four samples is the sample at their centre, to the rounding."""
    width, height, data = picture
    w, h = width // 2, height // 2
    out = bytearray(w * h * 3)
    row = width * 3
    for y in range(h):
        top = 2 * y * row
        for x in range(w):
            i = top + 6 * x
            for c in range(3):
                total = data[i + c] + data[i + 3 + c] + data[i + row + c] + data[i + row + 3 + c]
                out[(y * w + x) * 3 + c] = (total + 2) // 4
    return w, h, bytes(out)
