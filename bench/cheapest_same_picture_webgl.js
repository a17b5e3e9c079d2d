/* eslint-env browser, es6 */
// The honest limit for the page's picture: zerthavel's two lit, spinning
// cubes on a 700 x 500 canvas, drawn the cheapest way WebGL 1 allows, as
// bench/cheapest_same_picture.cpp draws them the cheapest way OpenGL 1.1
// allows. Everything that does not change between frames is set up once:
// the render state, the shader program, whose vertex shader works out
// OpenGL 1.1's lighting equation for every vertex with the scene's lights
// and material as constants, the projection, and the cube's 36 vertices
// (positions and normals) in one static buffer. A frame is then the clear
// and, for each cube, its model-view matrix and one drawArrays; it turns
// the cubes one degree further, as zerthavel's frames do.
//
// It shares no code with zerthavel or with the page's OpenGL emulation
// (web/gl_fixed_function.js): the numbers of the scene are written out here
// again, and the web benchmark (bench/web_fps.py) checks that it draws the
// Linux program's pixels before it measures anything.
(function () {
  'use strict';

  const canvas = document.querySelector('canvas');
  const status = document.getElementById('status');

  function fail(sentence) {
    status.textContent = sentence;
    status.dataset.failure = 'reference';
    throw new Error(sentence);
  }

  // The page's own context attributes (what Emscripten's GLUT asks for the
  // program's GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH window): no alpha, no
  // stencil, no multisampling, which would also change the silhouettes.
  const gl = canvas.getContext('webgl',
                               {alpha: false, depth: true, stencil: false, antialias: false});
  if (!gl) fail('No WebGL 1 in this browser.');

  // OpenGL 1.1's lighting equation for one vertex, with a viewer at
  // infinity, one-sided lighting, no attenuation and no spotlights, which
  // is what zerthavel leaves as OpenGL starts:
  //   e + a * a_scene + sum over lights of
  //     a * a_l + max(n.L, 0) d * d_l + [n.L > 0] max(n.h, 0)^s sp * sp_l
  // with L the unit vector to the light and h = normalise(L + (0, 0, 1)).
  // Both lights and the light model share the gold colours; colour
  // material makes the cubes' colour their ambient and diffuse reflectance.
  const vertexSource = `
    attribute vec3 position;
    attribute vec3 normal;
    uniform mat4 projection;
    uniform mat4 modelView;
    uniform vec3 lightPositions[2]; // points, in eye coordinates
    varying vec4 shade;

    const vec3 goldAmbient = vec3(0.24725, 0.1995, 0.07);
    const vec3 goldDiffuse = vec3(0.75164, 0.60648, 0.22648);
    const vec3 goldSpecular = vec3(0.626281, 0.555802, 0.366065);
    const vec3 colour = vec3(0.5, 0.3, 0.0);
    const vec3 materialSpecular = vec3(1.0, 1.0, 1.0);
    const float shininess = 20.0;

    void main() {
      vec4 eye = modelView * vec4(position, 1.0);
      // The cubes are only turned and moved, so the normals' matrix (the
      // inverse transpose of the model-view's upper 3 x 3) is that 3 x 3
      // itself, and the normals stay of unit length.
      vec3 n = mat3(modelView) * normal;
      vec3 lit = colour * goldAmbient;
      for (int i = 0; i < 2; i++) {
        vec3 toLight = normalize(lightPositions[i] - eye.xyz);
        float nl = dot(n, toLight);
        lit += colour * goldAmbient;
        if (nl > 0.0) {
          float nh = max(dot(n, normalize(toLight + vec3(0.0, 0.0, 1.0))), 0.0);
          lit += nl * colour * goldDiffuse + pow(nh, shininess) * materialSpecular * goldSpecular;
        }
      }
      shade = vec4(clamp(lit, 0.0, 1.0), 1.0);
      gl_Position = projection * eye;
    }`;
  const fragmentSource = `
    precision mediump float;
    varying vec4 shade;
    void main() { gl_FragColor = shade; }`;

  const program = gl.createProgram();
  for (const [stage, source] of [[gl.VERTEX_SHADER, vertexSource],
                                 [gl.FRAGMENT_SHADER, fragmentSource]]) {
    const shader = gl.createShader(stage);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
      fail('A shader does not compile: ' + gl.getShaderInfoLog(shader));
    }
    gl.attachShader(program, shader);
  }
  gl.bindAttribLocation(program, 0, 'position');
  gl.bindAttribLocation(program, 1, 'normal');
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    fail('The shaders do not link: ' + gl.getProgramInfoLog(program));
  }
  gl.useProgram(program);

  // Edge 2, centred on the origin; face by face in the order zerthavel
  // sends them, each with its normal and its corners counter-clockwise seen
  // from outside, in the same order.
  const faces = [
    [[0, 0, 1], [[-1, -1, 1], [1, -1, 1], [1, 1, 1], [-1, 1, 1]]],
    [[0, 0, -1], [[-1, -1, -1], [-1, 1, -1], [1, 1, -1], [1, -1, -1]]],
    [[0, 1, 0], [[-1, 1, -1], [-1, 1, 1], [1, 1, 1], [1, 1, -1]]],
    [[0, -1, 0], [[-1, -1, -1], [1, -1, -1], [1, -1, 1], [-1, -1, 1]]],
    [[1, 0, 0], [[1, -1, -1], [1, 1, -1], [1, 1, 1], [1, -1, 1]]],
    [[-1, 0, 0], [[-1, -1, -1], [-1, -1, 1], [-1, 1, 1], [-1, 1, -1]]],
  ];
  // Each quad a, b, c, d as the triangles (d, a, c) and (a, b, c), as Mesa
  // cuts the quads that zerthavel sends: the lighting is worked out at the
  // corners and blended across each triangle, so the other diagonal would
  // shade the faces visibly differently from the Linux program's.
  const triangleCorners = [3, 0, 2, 0, 1, 2];
  const vertices = new Float32Array(faces.length * triangleCorners.length * 6);
  let v = 0;
  for (const [normal, corners] of faces) {
    for (const corner of triangleCorners) {
      vertices.set(corners[corner], v);
      vertices.set(normal, v + 3);
      v += 6;
    }
  }
  const vertexCount = v / 6;
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, vertices, gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 3, gl.FLOAT, false, 24, 0);
  gl.enableVertexAttribArray(1);
  gl.vertexAttribPointer(1, 3, gl.FLOAT, false, 24, 12);

  gl.clearColor(0, 0, 0, 1);
  gl.enable(gl.DEPTH_TEST);
  gl.enable(gl.CULL_FACE);

  // The canvas keeps its size: the viewport and projection are set once.
  // gluPerspective(90, aspect, 0.01, 200), the aspect rounded to single
  // precision, as zerthavel keeps it.
  gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);
  const aspect = Math.fround(gl.drawingBufferWidth / gl.drawingBufferHeight);
  const near = 0.01, far = 200, cotangent = 1 / Math.tan(Math.PI / 4);
  gl.uniformMatrix4fv(gl.getUniformLocation(program, 'projection'), false, new Float32Array([
    cotangent / aspect, 0, 0, 0,
    0, cotangent, 0, 0,
    0, 0, -(far + near) / (far - near), -1,
    0, 0, -2 * near * far / (far - near), 0,
  ]));

  // Zerthavel places its lights at (3, 3, 0) and (-3, -3, 0) under the
  // model-view matrix the previous frame left: the identity, except after
  // a size report, whose camera (gluLookAt from (0, 0, 5) to the origin, a
  // step of 5 down the line of sight) is multiplied onto it. Its first frame
  // follows the window's first size report, so it is lit from 5 further
  // down the line of sight; the frames after it, the steady ones, from the
  // positions as given.
  const lights = gl.getUniformLocation(program, 'lightPositions');
  const steadyLights = new Float32Array([3, 3, 0, -3, -3, 0]);
  gl.uniform3fv(lights, new Float32Array([3, 3, -5, -3, -3, -5]));

  const modelView = gl.getUniformLocation(program, 'modelView');
  const placement = new Float32Array(16);
  placement[5] = placement[15] = 1;

  // glTranslatef(x, y, z) then glRotatef(degrees, 0, 1, 0), column by column.
  function drawPlacedCube(x, y, z, degrees) {
    const radians = degrees * Math.PI / 180, c = Math.cos(radians), s = Math.sin(radians);
    placement[0] = c;
    placement[2] = -s;
    placement[8] = s;
    placement[10] = c;
    placement[12] = x;
    placement[13] = y;
    placement[14] = z;
    gl.uniformMatrix4fv(modelView, false, placement);
    gl.drawArrays(gl.TRIANGLES, 0, vertexCount);
  }

  let spinDegrees = 0; // the turn of the frame being drawn, kept within [0, 360)
  let framesDrawn = 0;
  function drawFrame() {
    // One clear at the start of every frame, and only there: the
    // benchmark's instrument counts frames by it.
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    if (framesDrawn === 1) gl.uniform3fv(lights, steadyLights);
    drawPlacedCube(1, 0, -5, spinDegrees);
    drawPlacedCube(-1, 2, -8, spinDegrees);
    spinDegrees = (spinDegrees + 1) % 360;
    framesDrawn += 1;
    requestAnimationFrame(drawFrame);
  }
  requestAnimationFrame(drawFrame);
})();
