// The OpenGL 1.1 and GLU calls that the program makes, over WebGL 1: the
// model-view and projection matrix stacks, gluPerspective and gluLookAt,
// immediate-mode quads with a current colour and normal, and OpenGL 1.1's
// lighting equation per vertex (light-model ambient, positional and
// directional lights, colour material, specular reflectance and shininess),
// with smooth or flat shading.
//
// A frame should cost what the same picture costs drawn straight in WebGL,
// so the work is split as a WebGL program would split it. The matrix
// stacks and GLU stay here, in JavaScript, where they are a few dozen
// multiplications a frame; the vertices are transformed and lit on the GPU,
// by a vertex shader that evaluates the fixed-function pipeline's equation
// from the matrices, lights and material handed to it as uniforms. What
// glBegin and glEnd enclose is the vertices in object coordinates, which
// for a model like the program's cube are the same every frame: each batch
// is compared with the few kept from earlier ones and, when equal, drawn
// from the buffer already on the GPU, so that a frame is a handful of
// uniforms and one drawArrays a batch; only new data is uploaded. The
// uniforms are sent only when their values change (the program sets its
// lights and material again in every frame, to the same values).
//
// Quads are cut into triangles as Mesa cuts them, so that the colours
// interpolated across a face are those of the Linux program. WebGL has no
// flat shading: the six vertices of a flat-shaded quad all carry the last
// corner's normal, colour and position to light, as OpenGL takes a flat
// quad's colour from its last vertex, and so are lit alike. The lights and
// material in force at glEnd light the whole batch; OpenGL allows only
// glMaterial to change them between glBegin and glEnd, which the program
// does not do.
//
// Linked with --js-library; it takes the place of Emscripten's own
// definitions of the few WebGL-backed calls it extends (glEnable,
// glDisable, glClearColor, glViewport), and passes everything else it does
// not know to WebGL. Of the state it passes on, it keeps what the program
// sets (the clear colour, the viewport, the capabilities), so that a lost
// context, once restored, gets it back; the shader program, the buffers and
// the uniforms are made again by the next drawing (contextRestored, called
// by web/glut_web.js). It is the page's only user of shader programs,
// buffers and vertex attributes, so it binds them only when they change. A
// shader that does not compile or link is said in the page
// (Module.zerthavelFail, web/shell.html).

var LibraryZerthavelGL = {
  $FixedFunction__deps: ['$GL'],
  $FixedFunction: {
    MODELVIEW: 0x1700,
    PROJECTION: 0x1701,
    MAX_LIGHTS: 8,
    CACHED_BATCHES: 8,
    // A glVertex3f as recorded: position, normal, colour.
    CORNER_FLOATS: 10,
    // A vertex in a buffer: position, normal, colour, position to light.
    VERTEX_FLOATS: 13,
    matrixMode: 0x1700,
    stacks: null, // matrix mode -> {matrices: [Float32Array(16)], depth}
    lighting: false,
    colorMaterial: false,
    colorMaterialFace: 0x0408, // GL_FRONT_AND_BACK, OpenGL's initial value
    colorMaterialMode: 0x1602, // GL_AMBIENT_AND_DIFFUSE
    smooth: true,
    lightModelAmbient: null,
    lights: null,
    material: null,
    color: null,
    normal: null,
    primitive: -1, // the mode of glBegin, -1 outside glBegin/glEnd
    corners: null, // the batch's glVertex3f calls, CORNER_FLOATS floats each
    cornerCount: 0,
    clearColor: null, // glClearColor's four values, once given
    viewport: null,   // glViewport's four values, once given
    capabilities: {}, // WebGL capability -> on, for those enabled or disabled

    // Of the current context: the program and its uniforms' locations, the
    // batches on the GPU (most recently drawn first) and the one whose
    // buffer the attributes point into.
    program: null,
    uniforms: null,
    cache: null,
    boundEntry: null,
    // What the program's uniforms hold: the matrices as last sent, and
    // whether the lights, the material and the lighting switch have changed
    // since they were.
    sentProjection: null,
    sentModelView: null,
    sentNormalMatrix: null,
    lightsChanged: true,
    materialChanged: true,
    lightingChanged: true,

    // The kept batch that the batch being given matches so far, vertex by
    // vertex, while it does: most batches are the one drawn last.
    candidate: null,
    matching: false,

    // Scratch space, so that a frame allocates nothing.
    product: null, // Float64Array(16)
    // Float64Array(16), the right-hand side of a multiplication. The
    // matrices that OpenGL builds in single precision (glTranslatef's,
    // glRotatef's, gluLookAt's) are rounded to it as they are put there;
    // gluPerspective's is kept in double, as GLU builds it.
    operand: null,
    normalMatrix: null,
    vertexData: null,
    lightData: null,

    init: function() {
      if (FixedFunction.stacks) return;
      FixedFunction.stacks = {};
      FixedFunction.stacks[FixedFunction.MODELVIEW] = {matrices: [FixedFunction.identity()], depth: 1};
      FixedFunction.stacks[FixedFunction.PROJECTION] = {matrices: [FixedFunction.identity()], depth: 1};
      FixedFunction.lightModelAmbient = [0.2, 0.2, 0.2, 1];
      FixedFunction.lights = [];
      for (var i = 0; i < FixedFunction.MAX_LIGHTS; i++) {
        // OpenGL's initial light: white diffuse and specular for light 0
        // only, directional along -z.
        var white = i == 0 ? 1 : 0;
        FixedFunction.lights.push({
          enabled: false,
          ambient: [0, 0, 0, 1],
          diffuse: [white, white, white, 1],
          specular: [white, white, white, 1],
          position: [0, 0, 1, 0],
        });
      }
      FixedFunction.material = {
        ambient: [0.2, 0.2, 0.2, 1],
        diffuse: [0.8, 0.8, 0.8, 1],
        specular: [0, 0, 0, 1],
        emission: [0, 0, 0, 1],
        shininess: 0,
      };
      FixedFunction.color = [1, 1, 1, 1];
      FixedFunction.normal = [0, 0, 1];
      FixedFunction.corners = new Float32Array(64 * FixedFunction.CORNER_FLOATS);
      FixedFunction.cache = [];
      FixedFunction.sentProjection = new Float32Array(16);
      FixedFunction.sentModelView = new Float32Array(16);
      FixedFunction.sentNormalMatrix = new Float32Array(9);
      FixedFunction.product = new Float64Array(16);
      FixedFunction.operand = new Float64Array(16);
      FixedFunction.normalMatrix = new Float32Array(9);
      FixedFunction.vertexData = new Float32Array(96 * FixedFunction.VERTEX_FLOATS);
      FixedFunction.lightData = {
        ambient: new Float32Array(3 * FixedFunction.MAX_LIGHTS),
        diffuse: new Float32Array(3 * FixedFunction.MAX_LIGHTS),
        specular: new Float32Array(3 * FixedFunction.MAX_LIGHTS),
        position: new Float32Array(4 * FixedFunction.MAX_LIGHTS),
      };
    },

    identity: function() {
      var m = new Float32Array(16);
      m[0] = m[5] = m[10] = m[15] = 1;
      return m;
    },

    // The operand of a multiplication, made the identity.
    identityOperand: function() {
      var m = FixedFunction.operand;
      for (var i = 0; i < 16; i++) m[i] = i % 5 == 0 ? 1 : 0;
      return m;
    },

    top: function(mode) {
      var stack = FixedFunction.stacks[mode];
      return stack.matrices[stack.depth - 1];
    },

    current: function() {
      FixedFunction.init();
      return FixedFunction.top(FixedFunction.matrixMode);
    },

    // The current matrix becomes current * m (m column-major), as
    // glMultMatrix does; the product is kept in single precision, like the
    // matrices of an OpenGL implementation.
    multiply: function(m) {
      var c = FixedFunction.current();
      var r = FixedFunction.product;
      for (var col = 0; col < 16; col += 4) {
        var m0 = m[col], m1 = m[col + 1], m2 = m[col + 2], m3 = m[col + 3];
        for (var row = 0; row < 4; row++) {
          // Summed from 0 in this order, as a loop over k would.
          r[col + row] = 0 + c[row] * m0 + c[4 + row] * m1 + c[8 + row] * m2 + c[12 + row] * m3;
        }
      }
      c.set(r);
    },

    // Stores the count floats at pointer into target; says whether that
    // changed any.
    store: function(target, pointer, count) {
      var changed = false;
      for (var i = 0; i < count; i++) {
        var value = {{{ makeGetValue('pointer', 'i * 4', 'float') }}};
        if (target[i] !== value) {
          target[i] = value;
          changed = true;
        }
      }
      return changed;
    },

    // Colour material: the current colour becomes the front material's
    // chosen reflectances. The shader takes the tracked reflectances from
    // the vertices' colours, not from the material's uniforms, so this
    // changes nothing that has to be sent; the material's uniforms are sent
    // again when what is tracked changes, and the values kept here are then
    // those OpenGL would hold.
    trackColor: function() {
      if (!FixedFunction.colorMaterial) return;
      if (FixedFunction.colorMaterialFace == 0x0405 /* GL_BACK */) return;
      var m = FixedFunction.material;
      var mode = FixedFunction.colorMaterialMode;
      for (var c = 0; c < 4; c++) {
        var value = FixedFunction.color[c];
        if (mode == 0x1200 /* GL_AMBIENT */ || mode == 0x1602 /* GL_AMBIENT_AND_DIFFUSE */) {
          m.ambient[c] = value;
        }
        if (mode == 0x1201 /* GL_DIFFUSE */ || mode == 0x1602) m.diffuse[c] = value;
        if (mode == 0x1202 /* GL_SPECULAR */) m.specular[c] = value;
        if (mode == 0x1600 /* GL_EMISSION */) m.emission[c] = value;
      }
    },

    // Whether colour material replaces the reflectance `mode` (GL_AMBIENT,
    // GL_DIFFUSE, GL_SPECULAR or GL_EMISSION) with the current colour.
    tracks: function(mode) {
      var m = FixedFunction.colorMaterialMode;
      return FixedFunction.colorMaterial && FixedFunction.colorMaterialFace != 0x0405 /* GL_BACK */ &&
             (m == mode || (m == 0x1602 /* GL_AMBIENT_AND_DIFFUSE */ &&
                            (mode == 0x1200 /* GL_AMBIENT */ || mode == 0x1201 /* GL_DIFFUSE */)));
    },

    // A shader program that does not compile or link is the end: the page
    // says why, and the frame is cut short. A lost context reports every
    // status false, and is no fault of the shaders.
    fail: function(what, log) {
      var sentence = 'This browser\'s WebGL could not ' + what + ' Zerthavel\'s shaders' +
                     (log ? ' (' + log.trim() + ')' : '') +
                     ': update the browser or its graphics driver, or try another browser.';
      if (Module['zerthavelFail']) Module['zerthavelFail']('shader', sentence);
      throw new Error(sentence);
    },

    // OpenGL 1.1's lighting equation for one vertex in eye coordinates, with
    // a viewer at infinity, one-sided lighting, no attenuation and no
    // spotlights (OpenGL's initial values, which the program keeps):
    //   e + a * a_scene + sum over lights of
    //     a * a_l + max(n.L, 0) d * d_l + [n.L > 0] max(n.h, 0)^s sp * sp_l
    // L the unit vector to the light, h = normalise(L + (0, 0, 1)); the
    // colour clamped to [0, 1], its alpha the diffuse reflectance's. The
    // enabled lights come first in the light arrays, in the order of their
    // numbers, lightCount of them; a light's position is in eye coordinates,
    // divided by its w when it is a point (w 1), its direction when not (w 0).
    // The normal is taken to eye coordinates by the inverse transpose of the
    // model-view matrix's upper-left 3 x 3 and not renormalised (GL_NORMALIZE
    // stays off). Unlit, a vertex has its colour, clamped.
    vertexSource:
      'precision highp float;\n' +
      'attribute vec3 position;\n' +
      'attribute vec3 normal;\n' +
      'attribute vec4 color;\n' +
      'attribute vec3 litPosition;\n' +
      'uniform mat4 modelView;\n' +
      'uniform mat4 projection;\n' +
      'uniform mat3 normalMatrix;\n' +
      'uniform bool lighting;\n' +
      'uniform vec3 lightModelAmbient;\n' +
      'uniform int lightCount;\n' +
      'uniform vec3 lightAmbient[8];\n' +
      'uniform vec3 lightDiffuse[8];\n' +
      'uniform vec3 lightSpecular[8];\n' +
      'uniform vec4 lightPosition[8];\n' +
      'uniform vec4 materialAmbient;\n' +
      'uniform vec4 materialDiffuse;\n' +
      'uniform vec4 materialSpecular;\n' +
      'uniform vec4 materialEmission;\n' +
      'uniform float shininess;\n' +
      'uniform bool tracksAmbient;\n' +
      'uniform bool tracksDiffuse;\n' +
      'uniform bool tracksSpecular;\n' +
      'uniform bool tracksEmission;\n' +
      'varying vec4 shade;\n' +
      'void main() {\n' +
      '  gl_Position = projection * (modelView * vec4(position, 1.0));\n' +
      '  if (lighting) {\n' +
      '    vec4 ambient = tracksAmbient ? color : materialAmbient;\n' +
      '    vec4 diffuse = tracksDiffuse ? color : materialDiffuse;\n' +
      '    vec4 specular = tracksSpecular ? color : materialSpecular;\n' +
      '    vec4 emission = tracksEmission ? color : materialEmission;\n' +
      '    vec4 eye = modelView * vec4(litPosition, 1.0);\n' +
      '    vec3 p = eye.xyz / eye.w;\n' +
      '    vec3 n = normalMatrix * normal;\n' +
      '    vec3 lit = emission.rgb + ambient.rgb * lightModelAmbient;\n' +
      '    for (int i = 0; i < 8; i++) {\n' +
      '      if (i >= lightCount) break;\n' +
      '      vec3 L = lightPosition[i].w != 0.0 ? lightPosition[i].xyz - p : lightPosition[i].xyz;\n' +
      '      float reach = length(L);\n' +
      '      if (reach > 0.0) L /= reach;\n' +
      '      float nl = dot(n, L);\n' +
      '      float highlight = 0.0;\n' +
      '      if (nl > 0.0) {\n' +
      '        vec3 h = L + vec3(0.0, 0.0, 1.0);\n' +
      '        float hl = length(h);\n' +
      '        float nh = hl > 0.0 ? dot(n, h) / hl : 0.0;\n' +
      '        if (nh > 0.0) highlight = shininess == 0.0 ? 1.0 : pow(nh, shininess);\n' +
      '      }\n' +
      '      lit += ambient.rgb * lightAmbient[i] + max(nl, 0.0) * diffuse.rgb * lightDiffuse[i] +\n' +
      '             highlight * specular.rgb * lightSpecular[i];\n' +
      '    }\n' +
      '    shade = vec4(clamp(lit, 0.0, 1.0), clamp(diffuse.a, 0.0, 1.0));\n' +
      '  } else {\n' +
      '    shade = clamp(color, 0.0, 1.0);\n' +
      '  }\n' +
      '}\n',
    fragmentSource:
      'precision mediump float;\n' +
      'varying vec4 shade;\n' +
      'void main() { gl_FragColor = shade; }\n',
    attributes: ['position', 'normal', 'color', 'litPosition'],
    uniformNames: ['modelView', 'projection', 'normalMatrix', 'lighting', 'lightModelAmbient',
                   'lightCount', 'lightAmbient', 'lightDiffuse', 'lightSpecular', 'lightPosition',
                   'materialAmbient', 'materialDiffuse', 'materialSpecular', 'materialEmission',
                   'shininess', 'tracksAmbient', 'tracksDiffuse', 'tracksSpecular',
                   'tracksEmission'],

    // The program, once for each context; all its uniforms are then to be
    // sent.
    setUpDrawing: function() {
      if (FixedFunction.program) return;
      var program = GLctx.createProgram();
      [[GLctx.VERTEX_SHADER, FixedFunction.vertexSource],
       [GLctx.FRAGMENT_SHADER, FixedFunction.fragmentSource]].forEach(function(stage) {
        var shader = GLctx.createShader(stage[0]);
        GLctx.shaderSource(shader, stage[1]);
        GLctx.compileShader(shader);
        if (!GLctx.getShaderParameter(shader, GLctx.COMPILE_STATUS) && !GLctx.isContextLost()) {
          FixedFunction.fail('compile', GLctx.getShaderInfoLog(shader));
        }
        GLctx.attachShader(program, shader);
      });
      FixedFunction.attributes.forEach(function(name, index) {
        GLctx.bindAttribLocation(program, index, name);
      });
      GLctx.linkProgram(program);
      if (!GLctx.getProgramParameter(program, GLctx.LINK_STATUS) && !GLctx.isContextLost()) {
        FixedFunction.fail('link', GLctx.getProgramInfoLog(program));
      }
      FixedFunction.program = program;
      FixedFunction.uniforms = {};
      FixedFunction.uniformNames.forEach(function(name) {
        FixedFunction.uniforms[name] = GLctx.getUniformLocation(program, name);
      });
      GLctx.useProgram(program);
      for (var i = 0; i < FixedFunction.attributes.length; i++) GLctx.enableVertexAttribArray(i);
      FixedFunction.cache = [];
      FixedFunction.boundEntry = null;
      // NaN equals nothing: the first drawing sends the matrices.
      FixedFunction.sentProjection.fill(NaN);
      FixedFunction.sentModelView.fill(NaN);
      FixedFunction.sentNormalMatrix.fill(NaN);
      FixedFunction.lightsChanged = FixedFunction.materialChanged = FixedFunction.lightingChanged = true;
    },

    // A restored context starts from WebGL's defaults, with none of the
    // objects made before: the program's state is set again, and the shader
    // program, the buffers and the uniforms are made again by the next
    // drawing.
    contextRestored: function() {
      FixedFunction.program = null;
      FixedFunction.cache = [];
      FixedFunction.boundEntry = null;
      if (FixedFunction.clearColor) GLctx.clearColor.apply(GLctx, FixedFunction.clearColor);
      if (FixedFunction.viewport) GLctx.viewport.apply(GLctx, FixedFunction.viewport);
      for (var cap in FixedFunction.capabilities) {
        if (FixedFunction.capabilities[cap]) GLctx.enable(+cap); else GLctx.disable(+cap);
      }
    },

    // The kept batch with the same vertices (count corners) and shading as
    // the one just given, made the most recently drawn; null if none.
    cached: function(count) {
      var cache = FixedFunction.cache, corners = FixedFunction.corners;
      var floats = count * FixedFunction.CORNER_FLOATS;
      for (var i = 0; i < cache.length; i++) {
        var entry = cache[i];
        if (entry.count != count || entry.smooth != FixedFunction.smooth) continue;
        var kept = entry.corners, k = 0;
        while (k < floats && kept[k] === corners[k]) k++;
        if (k < floats) continue;
        for (var j = i; j > 0; j--) cache[j] = cache[j - 1];
        cache[0] = entry;
        return entry;
      }
      return null;
    },

    // The batch just given, on the GPU: in a new buffer while the cache has
    // room, else in the buffer of the batch drawn the longest ago. Quads in
    // triangles as Mesa's draw module cuts them for OpenGL's last-vertex
    // convention: a, b, c, d become (d, a, c) and (a, b, c), split along the
    // diagonal from the first corner to the third.
    upload: function(count) {
      var cache = FixedFunction.cache;
      var entry;
      if (cache.length < FixedFunction.CACHED_BATCHES) {
        entry = {buffer: GLctx.createBuffer(), corners: null, count: 0, smooth: true, vertexCount: 0};
      } else {
        entry = cache.pop();
      }
      var cornerFloats = FixedFunction.CORNER_FLOATS, floats = count * cornerFloats;
      if (!entry.corners || entry.corners.length < floats) entry.corners = new Float32Array(floats);
      entry.corners.set(FixedFunction.corners.subarray(0, floats));
      entry.count = count;
      entry.smooth = FixedFunction.smooth;
      entry.vertexCount = count / 4 * 6;

      var vertexFloats = FixedFunction.VERTEX_FLOATS;
      if (FixedFunction.vertexData.length < entry.vertexCount * vertexFloats) {
        FixedFunction.vertexData = new Float32Array(entry.vertexCount * vertexFloats);
      }
      var data = FixedFunction.vertexData, corners = FixedFunction.corners;
      var order = [3, 0, 2, 0, 1, 2];
      var o = 0;
      for (var q = 0; q < count; q += 4) {
        for (var t = 0; t < 6; t++) {
          var from = (q + order[t]) * cornerFloats;
          // Flat shading lights every vertex of a quad as its last corner.
          var lit = entry.smooth ? from : (q + 3) * cornerFloats;
          for (var k = 0; k < 3; k++) data[o + k] = corners[from + k];
          for (k = 3; k < 10; k++) data[o + k] = corners[lit + k];
          for (k = 0; k < 3; k++) data[o + 10 + k] = corners[lit + k];
          o += vertexFloats;
        }
      }
      GLctx.bindBuffer(GLctx.ARRAY_BUFFER, entry.buffer);
      GLctx.bufferData(GLctx.ARRAY_BUFFER, data.subarray(0, o), GLctx.STATIC_DRAW);
      FixedFunction.boundEntry = null;
      cache.unshift(entry);
      return entry;
    },

    sameMatrix: function(a, b) {
      for (var i = 0; i < 16; i++) if (a[i] !== b[i]) return false;
      return true;
    },

    // The inverse transpose of m's upper-left 3 x 3, column-major: its rows
    // are the cofactor rows over the determinant.
    setNormalMatrix: function(m) {
      var a = m[0], b = m[4], c = m[8];
      var d = m[1], e = m[5], f = m[9];
      var g = m[2], h = m[6], i = m[10];
      var A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
      var D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
      var G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
      var det = a * A + b * B + c * C;
      var n = FixedFunction.normalMatrix;
      n[0] = A / det; n[3] = B / det; n[6] = C / det;
      n[1] = D / det; n[4] = E / det; n[7] = F / det;
      n[2] = G / det; n[5] = H / det; n[8] = I / det;
      return n;
    },

    sendLights: function() {
      var u = FixedFunction.uniforms, data = FixedFunction.lightData, count = 0;
      for (var i = 0; i < FixedFunction.MAX_LIGHTS; i++) {
        var l = FixedFunction.lights[i];
        if (!l.enabled) continue;
        for (var c = 0; c < 3; c++) {
          data.ambient[count * 3 + c] = l.ambient[c];
          data.diffuse[count * 3 + c] = l.diffuse[c];
          data.specular[count * 3 + c] = l.specular[c];
        }
        var w = l.position[3];
        for (c = 0; c < 3; c++) data.position[count * 4 + c] = w != 0 ? l.position[c] / w : l.position[c];
        data.position[count * 4 + 3] = w != 0 ? 1 : 0;
        count++;
      }
      GLctx.uniform1i(u.lightCount, count);
      GLctx.uniform3fv(u.lightAmbient, data.ambient);
      GLctx.uniform3fv(u.lightDiffuse, data.diffuse);
      GLctx.uniform3fv(u.lightSpecular, data.specular);
      GLctx.uniform4fv(u.lightPosition, data.position);
      var a = FixedFunction.lightModelAmbient;
      GLctx.uniform3f(u.lightModelAmbient, a[0], a[1], a[2]);
    },

    sendMaterial: function() {
      var u = FixedFunction.uniforms, m = FixedFunction.material;
      GLctx.uniform4fv(u.materialAmbient, m.ambient);
      GLctx.uniform4fv(u.materialDiffuse, m.diffuse);
      GLctx.uniform4fv(u.materialSpecular, m.specular);
      GLctx.uniform4fv(u.materialEmission, m.emission);
      GLctx.uniform1f(u.shininess, m.shininess);
      GLctx.uniform1i(u.tracksAmbient, FixedFunction.tracks(0x1200 /* GL_AMBIENT */) ? 1 : 0);
      GLctx.uniform1i(u.tracksDiffuse, FixedFunction.tracks(0x1201 /* GL_DIFFUSE */) ? 1 : 0);
      GLctx.uniform1i(u.tracksSpecular, FixedFunction.tracks(0x1202 /* GL_SPECULAR */) ? 1 : 0);
      GLctx.uniform1i(u.tracksEmission, FixedFunction.tracks(0x1600 /* GL_EMISSION */) ? 1 : 0);
    },

    // The batch of count corners (whole quads), under the matrices, lights
    // and material of now.
    draw: function(count) {
      FixedFunction.setUpDrawing();
      var candidate = FixedFunction.candidate, entry;
      if (FixedFunction.matching && candidate.count == count &&
          candidate.smooth == FixedFunction.smooth && FixedFunction.cache[0] === candidate) {
        entry = candidate;
      } else {
        entry = FixedFunction.cached(count) || FixedFunction.upload(count);
      }
      if (entry !== FixedFunction.boundEntry) {
        var stride = FixedFunction.VERTEX_FLOATS * 4;
        GLctx.bindBuffer(GLctx.ARRAY_BUFFER, entry.buffer);
        GLctx.vertexAttribPointer(0, 3, GLctx.FLOAT, false, stride, 0);
        GLctx.vertexAttribPointer(1, 3, GLctx.FLOAT, false, stride, 12);
        GLctx.vertexAttribPointer(2, 4, GLctx.FLOAT, false, stride, 24);
        GLctx.vertexAttribPointer(3, 3, GLctx.FLOAT, false, stride, 40);
        FixedFunction.boundEntry = entry;
      }
      var u = FixedFunction.uniforms;
      var projection = FixedFunction.top(FixedFunction.PROJECTION);
      if (!FixedFunction.sameMatrix(projection, FixedFunction.sentProjection)) {
        GLctx.uniformMatrix4fv(u.projection, false, projection);
        FixedFunction.sentProjection.set(projection);
      }
      var modelView = FixedFunction.top(FixedFunction.MODELVIEW);
      if (!FixedFunction.sameMatrix(modelView, FixedFunction.sentModelView)) {
        GLctx.uniformMatrix4fv(u.modelView, false, modelView);
        FixedFunction.sentModelView.set(modelView);
        // Objects only moved apart, as the program's cubes, share it.
        var normalMatrix = FixedFunction.setNormalMatrix(modelView);
        var sent = FixedFunction.sentNormalMatrix, k = 0;
        while (k < 9 && normalMatrix[k] === sent[k]) k++;
        if (k < 9) {
          GLctx.uniformMatrix3fv(u.normalMatrix, false, normalMatrix);
          sent.set(normalMatrix);
        }
      }
      if (FixedFunction.lightingChanged) {
        GLctx.uniform1i(u.lighting, FixedFunction.lighting ? 1 : 0);
        FixedFunction.lightingChanged = false;
      }
      if (FixedFunction.lightsChanged) {
        FixedFunction.sendLights();
        FixedFunction.lightsChanged = false;
      }
      if (FixedFunction.materialChanged) {
        FixedFunction.sendMaterial();
        FixedFunction.materialChanged = false;
      }
      GLctx.drawArrays(GLctx.TRIANGLES, 0, entry.vertexCount);
    },

    setCapability: function(cap, on) {
      FixedFunction.init();
      if (cap >= 0x4000 && cap < 0x4000 + FixedFunction.MAX_LIGHTS) {
        var light = FixedFunction.lights[cap - 0x4000];
        if (light.enabled != on) FixedFunction.lightsChanged = true;
        light.enabled = on;
        return;
      }
      switch (cap) {
        case 0x0B50 /* GL_LIGHTING */:
          if (FixedFunction.lighting != on) FixedFunction.lightingChanged = true;
          FixedFunction.lighting = on;
          return;
        case 0x0B57 /* GL_COLOR_MATERIAL */:
          if (FixedFunction.colorMaterial != on) FixedFunction.materialChanged = true;
          FixedFunction.colorMaterial = on;
          FixedFunction.trackColor();
          return;
      }
      FixedFunction.capabilities[cap] = on;
      if (on) GLctx.enable(cap); else GLctx.disable(cap);
    },
  },

  glClearColor__deps: ['$FixedFunction'],
  glClearColor: function(red, green, blue, alpha) {
    FixedFunction.clearColor = [red, green, blue, alpha];
    GLctx.clearColor(red, green, blue, alpha);
  },

  glViewport__deps: ['$FixedFunction'],
  glViewport: function(x, y, width, height) {
    FixedFunction.viewport = [x, y, width, height];
    GLctx.viewport(x, y, width, height);
  },

  glEnable__deps: ['$FixedFunction'],
  glEnable: function(cap) { FixedFunction.setCapability(cap, true); },

  glDisable__deps: ['$FixedFunction'],
  glDisable: function(cap) { FixedFunction.setCapability(cap, false); },

  glShadeModel__deps: ['$FixedFunction'],
  glShadeModel: function(mode) { FixedFunction.smooth = mode != 0x1D00 /* GL_FLAT */; },

  glColorMaterial__deps: ['$FixedFunction'],
  glColorMaterial: function(face, mode) {
    FixedFunction.init();
    if (face != FixedFunction.colorMaterialFace || mode != FixedFunction.colorMaterialMode) {
      FixedFunction.materialChanged = true;
    }
    FixedFunction.colorMaterialFace = face;
    FixedFunction.colorMaterialMode = mode;
    FixedFunction.trackColor();
  },

  glMatrixMode__deps: ['$FixedFunction'],
  glMatrixMode: function(mode) { FixedFunction.matrixMode = mode; },

  glLoadIdentity__deps: ['$FixedFunction'],
  glLoadIdentity: function() {
    var m = FixedFunction.current();
    for (var i = 0; i < 16; i++) m[i] = i % 5 == 0 ? 1 : 0;
  },

  // The stacks keep the matrices of their deepest push, for the next.
  glPushMatrix__deps: ['$FixedFunction'],
  glPushMatrix: function() {
    var top = FixedFunction.current();
    var stack = FixedFunction.stacks[FixedFunction.matrixMode];
    if (stack.depth == stack.matrices.length) stack.matrices.push(new Float32Array(16));
    stack.matrices[stack.depth++].set(top);
  },

  glPopMatrix__deps: ['$FixedFunction'],
  glPopMatrix: function() {
    FixedFunction.init();
    var stack = FixedFunction.stacks[FixedFunction.matrixMode];
    if (stack.depth > 1) stack.depth--;
  },

  glTranslatef__deps: ['$FixedFunction'],
  glTranslatef: function(x, y, z) {
    FixedFunction.init();
    var m = FixedFunction.identityOperand();
    m[12] = x; m[13] = y; m[14] = z; // single precision already
    FixedFunction.multiply(m);
  },

  glRotatef__deps: ['$FixedFunction'],
  glRotatef: function(angle, x, y, z) {
    var length = Math.hypot(x, y, z);
    if (length == 0) return;
    FixedFunction.init();
    x /= length; y /= length; z /= length;
    var radians = angle * Math.PI / 180;
    var c = Math.cos(radians), s = Math.sin(radians), t = 1 - c;
    var m = FixedFunction.identityOperand(), f = Math.fround;
    m[0] = f(x * x * t + c);     m[4] = f(x * y * t - z * s); m[8] = f(x * z * t + y * s);
    m[1] = f(y * x * t + z * s); m[5] = f(y * y * t + c);     m[9] = f(y * z * t - x * s);
    m[2] = f(x * z * t - y * s); m[6] = f(y * z * t + x * s); m[10] = f(z * z * t + c);
    FixedFunction.multiply(m);
  },

  gluPerspective__deps: ['$FixedFunction'],
  gluPerspective: function(fovy, aspect, zNear, zFar) {
    var radians = fovy / 2 * Math.PI / 180;
    var deltaZ = zFar - zNear;
    var sine = Math.sin(radians);
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    FixedFunction.init();
    var cotangent = Math.cos(radians) / sine;
    var m = FixedFunction.operand.fill(0);
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    m[10] = -(zFar + zNear) / deltaZ;
    m[11] = -1;
    m[14] = -2 * zNear * zFar / deltaZ;
    FixedFunction.multiply(m);
  },

  // The camera: a rotation taking the line of sight to -z and up to +y,
  // then a shift taking the eye to the origin, multiplied onto the current
  // matrix.
  gluLookAt__deps: ['$FixedFunction'],
  gluLookAt: function(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ) {
    FixedFunction.init();
    var fx = centerX - eyeX, fy = centerY - eyeY, fz = centerZ - eyeZ;
    var length = Math.hypot(fx, fy, fz);
    if (length != 0) { fx /= length; fy /= length; fz /= length; }
    // side = normalise(forward x up), up = side x forward
    var sx = fy * upZ - fz * upY, sy = fz * upX - fx * upZ, sz = fx * upY - fy * upX;
    length = Math.hypot(sx, sy, sz);
    if (length != 0) { sx /= length; sy /= length; sz /= length; }
    var ux = sy * fz - sz * fy, uy = sz * fx - sx * fz, uz = sx * fy - sy * fx;
    var m = FixedFunction.identityOperand(), f = Math.fround;
    m[0] = f(sx); m[4] = f(sy); m[8] = f(sz);
    m[1] = f(ux); m[5] = f(uy); m[9] = f(uz);
    m[2] = f(-fx); m[6] = f(-fy); m[10] = f(-fz);
    FixedFunction.multiply(m);
    var shift = FixedFunction.identityOperand();
    shift[12] = f(-eyeX); shift[13] = f(-eyeY); shift[14] = f(-eyeZ);
    FixedFunction.multiply(shift);
  },

  glLightModelfv__deps: ['$FixedFunction'],
  glLightModelfv: function(pname, params) {
    FixedFunction.init();
    if (pname == 0x0B53 /* GL_LIGHT_MODEL_AMBIENT */ &&
        FixedFunction.store(FixedFunction.lightModelAmbient, params, 4)) {
      FixedFunction.lightsChanged = true;
    }
  },

  // A position is stored in eye coordinates: taken under the model-view
  // matrix in force now.
  glLightfv__deps: ['$FixedFunction'],
  glLightfv: function(light, pname, params) {
    FixedFunction.init();
    var l = FixedFunction.lights[light - 0x4000];
    if (!l) return;
    var changed = false;
    switch (pname) {
      case 0x1200 /* GL_AMBIENT */: changed = FixedFunction.store(l.ambient, params, 4); break;
      case 0x1201 /* GL_DIFFUSE */: changed = FixedFunction.store(l.diffuse, params, 4); break;
      case 0x1202 /* GL_SPECULAR */: changed = FixedFunction.store(l.specular, params, 4); break;
      case 0x1203 /* GL_POSITION */:
        var m = FixedFunction.top(FixedFunction.MODELVIEW);
        var x = {{{ makeGetValue('params', '0', 'float') }}};
        var y = {{{ makeGetValue('params', '4', 'float') }}};
        var z = {{{ makeGetValue('params', '8', 'float') }}};
        var w = {{{ makeGetValue('params', '12', 'float') }}};
        for (var row = 0; row < 4; row++) {
          var value = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row] * w;
          if (l.position[row] !== value) {
            l.position[row] = value;
            changed = true;
          }
        }
        break;
    }
    if (changed) FixedFunction.lightsChanged = true;
  },

  // Only front-face material exists: the program lights one side.
  glMaterialfv__deps: ['$FixedFunction'],
  glMaterialfv: function(face, pname, params) {
    FixedFunction.init();
    if (face == 0x0405 /* GL_BACK */) return;
    var m = FixedFunction.material;
    var changed = false;
    switch (pname) {
      case 0x1200 /* GL_AMBIENT */: changed = FixedFunction.store(m.ambient, params, 4); break;
      case 0x1201 /* GL_DIFFUSE */: changed = FixedFunction.store(m.diffuse, params, 4); break;
      case 0x1202 /* GL_SPECULAR */: changed = FixedFunction.store(m.specular, params, 4); break;
      case 0x1600 /* GL_EMISSION */: changed = FixedFunction.store(m.emission, params, 4); break;
      case 0x1601 /* GL_SHININESS */:
        var shininess = {{{ makeGetValue('params', '0', 'float') }}};
        changed = m.shininess !== shininess;
        m.shininess = shininess;
        break;
      case 0x1602 /* GL_AMBIENT_AND_DIFFUSE */:
        changed = FixedFunction.store(m.ambient, params, 4);
        changed = FixedFunction.store(m.diffuse, params, 4) || changed;
        break;
    }
    if (changed) FixedFunction.materialChanged = true;
  },

  glMateriali__deps: ['$FixedFunction'],
  glMateriali: function(face, pname, value) {
    FixedFunction.init();
    if (face != 0x0405 /* GL_BACK */ && pname == 0x1601 /* GL_SHININESS */ &&
        FixedFunction.material.shininess !== value) {
      FixedFunction.material.shininess = value;
      FixedFunction.materialChanged = true;
    }
  },

  glColor3f__deps: ['$FixedFunction'],
  glColor3f: function(r, g, b) {
    FixedFunction.init();
    var color = FixedFunction.color;
    color[0] = r; color[1] = g; color[2] = b; color[3] = 1;
    FixedFunction.trackColor();
  },

  glNormal3f__deps: ['$FixedFunction'],
  glNormal3f: function(x, y, z) {
    FixedFunction.init();
    var normal = FixedFunction.normal;
    normal[0] = x; normal[1] = y; normal[2] = z;
  },

  glBegin__deps: ['$FixedFunction'],
  glBegin: function(mode) {
    FixedFunction.init();
    FixedFunction.primitive = mode;
    FixedFunction.cornerCount = 0;
    FixedFunction.candidate = FixedFunction.cache.length ? FixedFunction.cache[0] : null;
    FixedFunction.matching = FixedFunction.candidate !== null;
  },

  // A vertex is recorded as given, with the normal and colour of the
  // moment, in object coordinates; the GPU transforms and lights it.
  glVertex3f__deps: ['$FixedFunction'],
  glVertex3f: function(x, y, z) {
    if (FixedFunction.primitive < 0) return;
    var floats = FixedFunction.CORNER_FLOATS;
    var at = FixedFunction.cornerCount * floats;
    var corners = FixedFunction.corners;
    if (at + floats > corners.length) {
      corners = new Float32Array(corners.length * 2);
      corners.set(FixedFunction.corners);
      FixedFunction.corners = corners;
    }
    var normal = FixedFunction.normal, color = FixedFunction.color;
    corners[at] = x; corners[at + 1] = y; corners[at + 2] = z;
    corners[at + 3] = normal[0]; corners[at + 4] = normal[1]; corners[at + 5] = normal[2];
    corners[at + 6] = color[0]; corners[at + 7] = color[1];
    corners[at + 8] = color[2]; corners[at + 9] = color[3];
    FixedFunction.cornerCount++;
    if (FixedFunction.matching) {
      var kept = FixedFunction.candidate.corners;
      FixedFunction.matching = at + floats <= FixedFunction.candidate.count * floats &&
        kept[at] === corners[at] && kept[at + 1] === corners[at + 1] &&
        kept[at + 2] === corners[at + 2] && kept[at + 3] === corners[at + 3] &&
        kept[at + 4] === corners[at + 4] && kept[at + 5] === corners[at + 5] &&
        kept[at + 6] === corners[at + 6] && kept[at + 7] === corners[at + 7] &&
        kept[at + 8] === corners[at + 8] && kept[at + 9] === corners[at + 9];
    }
  },

  // Whole quads are drawn; the corners of an unfinished last one are not.
  glEnd__deps: ['$FixedFunction'],
  glEnd: function() {
    var count = FixedFunction.cornerCount - FixedFunction.cornerCount % 4;
    if (FixedFunction.primitive == 0x0007 /* GL_QUADS */ && count >= 4) {
      FixedFunction.draw(count);
    }
    FixedFunction.primitive = -1;
    FixedFunction.cornerCount = 0;
  },
};

if (typeof addToLibrary == 'function') {
  addToLibrary(LibraryZerthavelGL);
} else {
  mergeInto(LibraryManager.library, LibraryZerthavelGL);
}
