/* Fixed-function lighting of single vertices, read back and compared with the GL 1.1
 * lighting equation computed here in double precision. Each case changes one thing
 * from a single directional diffuse light; a point carries its vertex's colour to
 * the pixel unchanged, so only the vertex stage is measured.
 *   cc llvmpipe_armhf_lighting.c -lGL -lX11 -lm; DISPLAY=:N ./a.out [CASE...]
 * Exit status: the number of cases more than 2 levels off. */
#include <GL/gl.h>
#include <GL/glx.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct lit { /* what a case turns on; 0 everywhere is the base case */
    const char *name;
    float w, k1;                   /* the lights' w, their linear attenuation */
    float amb, shiny, shin, model; /* light ambient, specular on, shininess, model ambient */
    int colour, two, normalize;    /* glColorMaterial, second light, scaled normal */
    float turn;                    /* modelview rotation about y, degrees */
};
static const struct lit cases[] = {
    {"directional"},
    {"model-ambient", .model = 1},
    {"light-ambient", .amb = 1},
    {"shininess-0", .shiny = 1, .shin = 0},
    {"shininess-50", .shiny = 1, .shin = 50},
    {"colour-mat", .colour = 1},
    {"positional", .w = 1},
    {"attenuation", .w = 1, .k1 = 0.1f},
    {"two-dir", .two = 1},
    {"two-point", .w = 1, .two = 1},
    {"rotated", .turn = 30},
    {"normalize", .normalize = 1},
    {"cube-like", .w = 1, .amb = 1, .shiny = 1, .shin = 20, .model = 1, .colour = 1, .two = 1,
     .turn = 30},
};
static const float pos[2][3] = {{1, 2, 3}, {-2, 1, 2}}, mat[4] = {0.5f, 0.3f, 0.1f, 1};
static const float dif[4] = {0.75f, 0.6f, 0.25f, 1}, ambc[4] = {0.25f, 0.2f, 0.07f, 1};
static const float spc[4] = {0.6f, 0.55f, 0.35f, 1}, n0[3] = {0.3f, 0.2f, 0.9327379f};

static void expected(const struct lit *c, double out[3])
{
    const double a = c->turn * acos(-1) / 180;
    const double n[3] = {n0[0] * cos(a) + n0[2] * sin(a), n0[1], -n0[0] * sin(a) + n0[2] * cos(a)};
    for (int k = 0; k < 3; k++)
        out[k] = c->model * ambc[k] * mat[k];
    for (int i = 0; i <= c->two; i++) {
        const double L[3] = {pos[i][0], pos[i][1], pos[i][2]}; /* vertex at the eye-space origin */
        const double d = sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
        const double att = c->w ? 1 / (1 + c->k1 * d) : 1;
        const double h[3] = {L[0] / d, L[1] / d, L[2] / d + 1};
        const double hl = sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        const double nl = (n[0] * L[0] + n[1] * L[1] + n[2] * L[2]) / d;
        const double nh = (n[0] * h[0] + n[1] * h[1] + n[2] * h[2]) / hl;
        for (int k = 0; k < 3; k++)
            out[k] += att * (c->amb * ambc[k] * mat[k] + (nl > 0 ? nl : 0) * dif[k] * mat[k] +
                             (nl > 0 ? c->shiny * pow(nh > 0 ? nh : 0, c->shin) * spc[k] : 0));
    }
}

static void draw(const struct lit *c)
{
    float zero[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, m[4], p[4], s = c->normalize ? 3 : 1;
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (int k = 0; k < 4; k++)
        m[k] = ambc[k] * c->model;
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, m);
    for (int i = 0; i < 2; i++) {
        GLenum l = GL_LIGHT0 + i;
        memcpy(p, pos[i], sizeof pos[i]);
        p[3] = c->w;
        for (int k = 0; k < 3; k++)
            m[k] = ambc[k] * c->amb;
        glLightfv(l, GL_AMBIENT, m);
        glLightfv(l, GL_DIFFUSE, dif);
        glLightfv(l, GL_SPECULAR, c->shiny ? spc : zero);
        glLightfv(l, GL_POSITION, p);
        glLightf(l, GL_LINEAR_ATTENUATION, c->k1);
        (i <= c->two ? glEnable : glDisable)(l);
    }
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, mat);
    glMaterialfv(GL_FRONT, GL_SPECULAR, c->shiny ? white : zero);
    glMaterialf(GL_FRONT, GL_SHININESS, c->shin);
    (c->colour ? glEnable : glDisable)(GL_COLOR_MATERIAL);
    (c->normalize ? glEnable : glDisable)(GL_NORMALIZE);
    glRotatef(c->turn, 0, 1, 0);
    glBegin(GL_POINTS);
    glColor4fv(mat);
    glNormal3f(n0[0] * s, n0[1] * s, n0[2] * s);
    glVertex3f(0, 0, 0);
    glEnd();
}

int main(int argc, char **argv)
{
    int attr[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                  None};
    int bad = 0;
    Display *dpy = XOpenDisplay(NULL);
    XVisualInfo *vi = dpy ? glXChooseVisual(dpy, DefaultScreen(dpy), attr) : NULL;
    if (!vi)
        return fprintf(stderr, "no display or no RGB visual\n"), 127;
    XSetWindowAttributes swa = {
        .colormap = XCreateColormap(dpy, RootWindow(dpy, vi->screen), vi->visual, AllocNone)};
    Window win = XCreateWindow(dpy, RootWindow(dpy, vi->screen), 0, 0, 33, 33, 0, vi->depth,
                               InputOutput, vi->visual, CWColormap, &swa);
    glXMakeCurrent(dpy, win, glXCreateContext(dpy, vi, NULL, True));
    printf("%s | %s\n", (const char *)glGetString(GL_RENDERER),
           (const char *)glGetString(GL_VERSION));
    glViewport(0, 0, 33, 33); /* the origin falls on the centre of pixel (16, 16) */
    glOrtho(-1, 1, -1, 1, -1, 1);
    glEnable(GL_LIGHTING);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const struct lit *c = &cases[i];
        int want = argc < 2, e[3], diff = 0;
        for (int a = 1; a < argc; a++)
            want |= !strcmp(argv[a], c->name);
        if (!want)
            continue;
        unsigned char px[4];
        double x[3];
        draw(c);
        glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        expected(c, x);
        for (int k = 0; k < 3; k++) {
            e[k] = (int)lround(255 * (x[k] > 1 ? 1 : x[k]));
            if (abs(e[k] - px[k]) > diff)
                diff = abs(e[k] - px[k]);
        }
        bad += diff > 2;
        printf("%-13s got (%3d, %3d, %3d) expected (%3d, %3d, %3d) %s\n", c->name, px[0], px[1],
               px[2], e[0], e[1], e[2], diff > 2 ? "WRONG" : "ok");
    }
    return bad;
}
