/*
 * Checks a recorded run's GL calls, in order, against the sequence expected of the program, and
 * gathers what may vary: size reports, light places and the cubes' angle. Walker drops calls that
 * are not the program's own and reads the rest with one cursor, next_; the first call that does
 * not fit throws StreamMismatch. The calls it passes also feed a model of GL's matrix stacks, so
 * GLU's work is judged by the matrix it leaves. recordAndWalk() joins this to a recording and
 * turns a mismatch into text.
 */
#include "tests/trace/call_stream.h"

#include "tests/support/scene_facts.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <set>
#include <sstream>

namespace {

// A number or a list of them as expect() takes it: written with enough
// digits to come back as the same single-precision value.
std::string dumped(float value)
{
    // Nine significant digits identify any float: 0.1f is written 0.100000001, which narrows back
    // to 0.1f. With the default six, some values would come back as a neighbour.
    std::ostringstream out;
    out << std::setprecision(9) << value;
    return out.str();
}

template <size_t N> std::string dumped(const std::array<float, N> &values)
{
    std::string text = "{";
    for (size_t i = 0; i < N; ++i) {
        text += (i == 0 ? "" : ", ") + dumped(values[i]);
    }
    return text + "}";
}

// GL's matrix state as the calls leave it.
struct MatrixModel {
    // GL starts in model-view mode with the identity on both stacks, so the model is right from
    // the first call without any set-up.
    bool projectionMode = false;
    std::vector<Matrix> modelView{identityMatrix()};
    std::vector<Matrix> projection{identityMatrix()};

    Matrix &current() { return projectionMode ? projection.back() : modelView.back(); }

    void apply(const TracedCall &call)
    {
        // Calls that leave the matrices alone match no branch, so any call may be passed in. New
        // matrices are multiplied on the right, as in GL, so the transformation given last is the
        // first to reach a vertex.
        const std::string &n = call.name;
        if (n == "glMatrixMode") {
            projectionMode = call.argument("mode") == "GL_PROJECTION";
        } else if (n == "glLoadIdentity") {
            current() = identityMatrix();
        } else if (n == "glMultMatrixd" || n == "glMultMatrixf") {
            const std::vector<double> v = call.numbers("m");
            Matrix m{};
            std::copy_n(v.begin(), std::min<size_t>(16, v.size()), m.begin());
            current() = multiply(current(), m);
        } else if (n == "glTranslated" || n == "glTranslatef") {
            current() = multiply(current(), translationMatrix(std::stod(call.argument("x")),
                                                              std::stod(call.argument("y")),
                                                              std::stod(call.argument("z"))));
        } else if (n == "glRotatef" || n == "glRotated") {
            current() = multiply(current(), rotationMatrix(std::stod(call.argument("angle")),
                                                           std::stod(call.argument("x")),
                                                           std::stod(call.argument("y")),
                                                           std::stod(call.argument("z"))));
        } else if (n == "glPushMatrix") {
            auto &stack = projectionMode ? projection : modelView;
            stack.push_back(stack.back());
        } else if (n == "glPopMatrix") {
            auto &stack = projectionMode ? projection : modelView;
            // GL too refuses to pop the last matrix, and current() relies on neither stack ever
            // being empty.
            if (stack.size() > 1) {
                stack.pop_back();
            }
        }
    }
};

// The calls GLU makes on the program's behalf.
bool isGluExpansion(const TracedCall &call)
{
    // The double-precision glTranslated tells GLU's shift from the cubes' own, which come as
    // glTranslatef.
    return call.name == "glMultMatrixd" || call.name == "glMultMatrixf" ||
           call.name == "glTranslated";
}

// Calls that are not the program's own: GLX bookkeeping, the tracer's fake
// calls, and the flush that glutSwapBuffers makes before swapping.
bool isToolkitOrTracer(const TracedCall &call)
{
    // rfind() from position 0 only tests whether the name begins with glX. The swap is kept
    // because frame() takes it as the last call of a frame.
    return call.fake || (call.name.rfind("glX", 0) == 0 && call.name != "glXSwapBuffers") ||
           call.name == "glFlush";
}

// Holds pointers into the caller's vector, not copies, so that vector must stay unchanged while
// the walker is in use. An object is good for one walk(), as next_ and the matrices are not reset.
class Walker {
    using GLenumName = const char *;

  public:
    explicit Walker(const std::vector<TracedCall> &calls)
    {
        for (const TracedCall &c : calls) {
            if (!isToolkitOrTracer(c)) {
                calls_.push_back(&c);
            }
        }
    }

    CallStream walk()
    {
        CallStream stream;
        if (calls_.empty()) {
            fail("the trace holds no call of the program's");
        }
        stream.firstProgramCall = calls_.front()->number;
        stream.lastProgramCall = calls_.back()->number;
        for (size_t i = 0; i < 5 && i < calls_.size(); ++i) {
            stream.startUp.push_back(calls_[i]->name);
        }
        expect("glClearColor", {{"red", "0"}, {"green", "0"}, {"blue", "0"}, {"alpha", "1"}});
        expect("glShadeModel", {{"mode", "GL_SMOOTH"}});
        expect("glColorMaterial", {{"face", "GL_FRONT"}, {"mode", "GL_AMBIENT_AND_DIFFUSE"}});
        expect("glEnable", {{"cap", "GL_DEPTH_TEST"}});
        expect("glEnable", {{"cap", "GL_CULL_FACE"}});

        int reportsSinceFrame = 0;
        // Each pass consumes at least the glViewport or glClear it saw, or throws, so the loop
        // ends. Two reports and then two frames give the first frame sizeReportsBefore 2 and the
        // second 0. Reports after the last frame appear in sizeReports alone.
        while (next_ < calls_.size()) {
            if (peek().name == "glViewport") {
                stream.sizeReports.push_back(sizeReport());
                ++reportsSinceFrame;
            } else if (peek().name == "glClear") {
                stream.frames.push_back(frame(static_cast<int>(stream.frames.size()) + 1));
                stream.frames.back().sizeReportsBefore = reportsSinceFrame;
                reportsSinceFrame = 0;
            } else {
                fail("expected a size report (glViewport) or a frame (glClear)");
            }
        }
        return stream;
    }

  private:
    [[noreturn]] void fail(const std::string &what)
    {
        std::ostringstream out;
        out << what;
        if (next_ < calls_.size()) {
            out << ", found: " << calls_[next_]->line;
        } else {
            out << ", found the end of the stream";
        }
        throw StreamMismatch(out.str());
    }

    const TracedCall &peek()
    {
        if (next_ >= calls_.size()) {
            fail("the stream ended early");
        }
        return *calls_[next_];
    }

    const TracedCall &take(const std::string &name)
    {
        const TracedCall &call = peek();
        if (call.name != name) {
            fail("expected " + name);
        }
        // Keeps the matrix model in step with the cursor; a matrix call passed over without this
        // would leave the later projection, model-view and light results wrong.
        matrices_.apply(call);
        ++next_;
        return call;
    }

    // Arguments compared as text for symbols, as single-precision values
    // for numbers.
    const TracedCall &expect(const std::string &name,
                             const std::vector<std::pair<std::string, std::string>> &arguments)
    {
        const TracedCall &call = peek();
        if (call.name != name) {
            fail("expected " + name);
        }
        // Only the arguments listed by the caller are compared. One the call does not have reads
        // as empty, which matches no expected value that has text in it.
        for (const auto &[argumentName, expected] : arguments) {
            const std::string actual = call.argument(argumentName);
            // A digit, a minus or an opening brace marks a number or a list of them. GL_SMOOTH
            // starts with none of these and has to match as text.
            const bool numeric =
                !expected.empty() && (std::isdigit(static_cast<unsigned char>(expected[0])) != 0 ||
                                      expected[0] == '-' || expected[0] == '{');
            bool same = actual == expected;
            if (!same && numeric) {
                const auto a = numbersIn(actual);
                const auto b = numbersIn(expected);
                // Both sides are narrowed first, so 0.2 and 0.200000003 count as equal. The size
                // test comes first because equal() is given no end for b.
                same = a.size() == b.size() &&
                       std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
                           return static_cast<float>(x) == static_cast<float>(y);
                       });
            }
            if (!same) {
                std::ostringstream what;
                what << name << " with " << argumentName << " = " << expected;
                fail(what.str());
            }
        }
        return take(name);
    }

    void gluCalls()
    {
        // Takes any number of them, none included, so how GLU splits its work into calls does not
        // matter; setupView() compares the resulting matrix.
        while (next_ < calls_.size() && isGluExpansion(peek())) {
            matrices_.apply(peek());
            ++next_;
        }
    }

    void setupView(double aspect)
    {
        expect("glMatrixMode", {{"mode", "GL_PROJECTION"}});
        take("glLoadIdentity");
        gluCalls();
        // aspect_ is 0 until the first size report, and for a width of 0. The projection is then
        // expected to stay the identity that glLoadIdentity has just set.
        const Matrix wanted =
            aspect == 0.0 ? identityMatrix() : perspectiveMatrix(90.0, aspect, 0.01, 200.0);
        if (!matricesNear(matrices_.projection.back(), wanted)) {
            fail("the projection after gluPerspective is not 90 degrees, aspect " +
                 std::to_string(aspect) + ", near 0.01, far 200");
        }
        expect("glMatrixMode", {{"mode", "GL_MODELVIEW"}});
        // The shift is checked against the matrix found here, not the identity, because a size
        // report does not reset the model-view: from the identity, two reports in a row leave z at
        // -5 and then at -10.
        const Matrix before = matrices_.modelView.back();
        gluCalls();
        if (!matricesNear(matrices_.modelView.back(),
                          multiply(before, translationMatrix(0, 0, -5)))) {
            fail("gluLookAt did not multiply a shift by -5 along z onto the model-view");
        }
    }

    SizeReport sizeReport()
    {
        const TracedCall &viewport = peek();
        SizeReport report;
        report.viewportCall = viewport.number;
        report.width = std::stoi(viewport.argument("width"));
        report.height = std::stoi(viewport.argument("height"));
        expect("glViewport", {{"x", "0"}, {"y", "0"}});
        // Rounded to single precision: 1024 by 768 gives 1.33333337. Set before setupView() needs
        // it, and kept for the frames that follow, each of which sets the projection again.
        aspect_ = static_cast<float>(static_cast<double>(report.width) / report.height);
        setupView(aspect_);
        report.projection = matrices_.projection.back();
        return report;
    }

    std::array<double, 4> lightAt(GLenumName light, const std::string &position)
    {
        expect("glLightfv", {{"light", light}, {"pname", "GL_AMBIENT"}, {"params", ambient}});
        expect("glLightfv", {{"light", light}, {"pname", "GL_DIFFUSE"}, {"params", diffuse}});
        expect("glLightfv", {{"light", light}, {"pname", "GL_SPECULAR"}, {"params", specular}});
        const TracedCall &call =
            expect("glLightfv", {{"light", light}, {"pname", "GL_POSITION"}, {"params", position}});
        // expect() has matched the count of numbers with that in `position`, which must list four.
        const std::vector<double> p = call.numbers("params");
        expect("glEnable", {{"cap", light}});
        // GL keeps the position in eye coordinates, under the model-view of now.
        return transform(matrices_.modelView.back(), {p[0], p[1], p[2], p[3]});
    }

    void cube(const char *x, const char *y, const char *z, double *spinDegrees)
    {
        take("glPushMatrix");
        expect("glTranslatef", {{"x", x}, {"y", y}, {"z", z}});
        // The angle has no expected value here; it is handed back to frame(), which requires both
        // cubes to have the same one.
        const TracedCall &rotation = expect("glRotatef", {{"x", "0"}, {"y", "1"}, {"z", "0"}});
        *spinDegrees = std::stod(rotation.argument("angle"));
        expect("glColor3f", {{"red", dumped(scene_facts::cubeColour[0])},
                             {"green", dumped(scene_facts::cubeColour[1])},
                             {"blue", dumped(scene_facts::cubeColour[2])}});
        expect("glBegin", {{"mode", "GL_QUADS"}});
        // Each face: its normal, then its corners in order.
        static const int faces[6][5][3] = {
            {{0, 0, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
            {{0, 0, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
            {{0, 1, 0}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
            {{0, -1, 0}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
            {{1, 0, 0}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
            {{-1, 0, 0}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}};
        // The corners run counterclockwise seen from outside, GL's default for a front face, which
        // matters with GL_CULL_FACE on. In the first face the edges (2, 0, 0) and (0, 2, 0) have
        // the cross product (0, 0, 4), which points the way of its normal (0, 0, 1).
        for (const auto &face : faces) {
            expectVector("glNormal3f", {"nx", "ny", "nz"}, face[0]);
            for (int v = 1; v <= 4; ++v) {
                expectVector("glVertex3f", {"x", "y", "z"}, face[v]);
            }
        }
        take("glEnd");
        take("glPopMatrix");
    }

    void expectVector(const std::string &name, const std::array<const char *, 3> &names,
                      const int (&values)[3])
    {
        expect(name, {{names[0], std::to_string(values[0])},
                      {names[1], std::to_string(values[1])},
                      {names[2], std::to_string(values[2])}});
    }

    Frame frame(int number)
    {
        Frame f;
        f.number = number;
        const std::string mask = peek().argument("mask");
        // A set, so the two flags may come in either order while a third one still fails the
        // comparison.
        std::set<std::string> flags;
        std::istringstream words(mask);
        for (std::string word; words >> word;) {
            if (word != "|") {
                flags.insert(word);
            }
        }
        if (peek().name != "glClear" ||
            flags != std::set<std::string>{"GL_COLOR_BUFFER_BIT", "GL_DEPTH_BUFFER_BIT"}) {
            fail("expected one glClear of the colour and depth buffers");
        }
        take("glClear");

        expect("glEnable", {{"cap", "GL_COLOR_MATERIAL"}});
        expect("glEnable", {{"cap", "GL_LIGHTING"}});
        expect("glLightModelfv", {{"pname", "GL_LIGHT_MODEL_AMBIENT"}, {"params", ambient}});
        // The lights come before this frame's setupView() and glLoadIdentity, so their eye places
        // depend on what preceded the frame: the identity, plus a shift of -5 along z for each
        // size report since the last frame.
        f.light0Eye = lightAt("GL_LIGHT0", dumped(scene_facts::light0Place));
        f.light1Eye = lightAt("GL_LIGHT1", dumped(scene_facts::light1Place));
        expect("glMaterialfv", {{"face", "GL_FRONT"},
                                {"pname", "GL_SPECULAR"},
                                {"params", dumped(scene_facts::materialSpecular)}});
        expect("glMateriali", {{"face", "GL_FRONT"},
                               {"pname", "GL_SHININESS"},
                               {"param", std::to_string(scene_facts::shininess)}});

        setupView(aspect_);
        expect("glMatrixMode", {{"mode", "GL_MODELVIEW"}});
        // Undoes the shift setupView() has just put on, so the cubes' translations below start
        // from the identity.
        take("glLoadIdentity");
        double first = 0.0;
        double second = 0.0;
        cube("1", "0", "-5", &first);
        cube("-1", "2", "-8", &second);
        if (first != second) {
            fail("the two cubes are turned by different angles");
        }
        f.spinDegrees = first;
        f.swapCall = take("glXSwapBuffers").number;
        // The next frame's lights, or the next size report's shift, start from this state. A stack
        // taller than 1 would mean a push without its pop.
        if (matrices_.modelView.size() != 1 ||
            !matricesNear(matrices_.modelView.back(), identityMatrix())) {
            fail("the frame did not leave the identity on an unchanged model-view stack");
        }
        return f;
    }

    // Written out once for both lights; ambient is also the value expected of the light model's
    // own ambient colour.
    const std::string ambient = dumped(scene_facts::goldAmbient);
    const std::string diffuse = dumped(scene_facts::goldDiffuse);
    const std::string specular = dumped(scene_facts::goldSpecular);

    std::vector<const TracedCall *> calls_;
    size_t next_ = 0;
    MatrixModel matrices_;
    double aspect_ = 0.0;
};

} // namespace

CallStream walkCallStream(const std::vector<TracedCall> &calls)
{
    return Walker(calls).walk();
}

// Ends in one of three ways: run->problem() has text and nothing was walked, walkError says where
// the stream went wrong, or stream holds the result. Only StreamMismatch is caught; other
// exceptions reach the caller.
WalkedRecording recordAndWalk(int frames, const TracedRun::Action &during)
{
    WalkedRecording recording;
    recording.run = std::make_unique<TracedRun>(frames, during);
    if (!recording.run->problem().empty()) {
        return recording;
    }
    try {
        recording.stream = std::make_unique<CallStream>(walkCallStream(recording.run->calls()));
    } catch (const StreamMismatch &mismatch) {
        recording.walkError = mismatch.what();
    }
    return recording;
}
