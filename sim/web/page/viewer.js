// Live view of the simulated arm: reads the simulator's snapshot stream
// (/events) and draws the arm, its numbers, a joint plot, events and I/O.
// Read-only: the page never sends anything but GET requests.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import uPlot from 'uplot';

const PLOT_SECONDS = 20;
const PATH_POINTS = 4000;         // flange path kept in the 3D view
const PATH_STEP = 0.0005;         // m between two stored path points
const JOINT_COLOURS = ['#f87171', '#fb923c', '#facc15', '#4ade80', '#60a5fa', '#c084fc'];

// ---- 3D scene (z up, metres) ----
const sceneBox = document.getElementById('scene');
const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(window.devicePixelRatio);
sceneBox.appendChild(renderer.domElement);
const scene = new THREE.Scene();
scene.background = new THREE.Color(0x0d0f12);
const camera = new THREE.PerspectiveCamera(45, 1, 0.01, 50);
camera.up.set(0, 0, 1);
camera.position.set(1.5, -1.7, 1.1);
const controls = new OrbitControls(camera, renderer.domElement);
controls.target.set(0, 0, 0.4);
controls.update();
scene.add(new THREE.HemisphereLight(0xffffff, 0x404050, 2.2));
const sun = new THREE.DirectionalLight(0xffffff, 1.6);
sun.position.set(2, -3, 4);
scene.add(sun);
const grid = new THREE.GridHelper(2, 20, 0x3a4350, 0x262c34);
grid.rotation.x = Math.PI / 2;  // into the x-y plane
scene.add(grid);
const baseAxes = new THREE.AxesHelper(0.25);
scene.add(baseAxes);

const linkMaterial = new THREE.MeshStandardMaterial({ color: 0xb8c2cc, metalness: 0.3, roughness: 0.5 });
const jointMaterial = new THREE.MeshStandardMaterial({ color: 0x3b82f6, metalness: 0.2, roughness: 0.4 });
const Y = new THREE.Vector3(0, 1, 0);

// A solid rod from `from` to `to` in the parent's frame.
function rod(parent, from, to, radius, material = linkMaterial) {
  const a = new THREE.Vector3(...from), b = new THREE.Vector3(...to);
  const length = a.distanceTo(b);
  if (length < 1e-6) return;
  const mesh = new THREE.Mesh(new THREE.CylinderGeometry(radius, radius, length, 24), material);
  mesh.position.copy(a).add(b).multiplyScalar(0.5);
  mesh.quaternion.setFromUnitVectors(Y, b.clone().sub(a).normalize());
  parent.add(mesh);
}

// A joint housing: a short drum along `axis` at the parent's origin.
function drum(parent, axis, radius, length) {
  const half = axis.map((v) => v * length / 2);
  rod(parent, half.map((v) => -v), half, radius, jointMaterial);
}

// The chain of the six joints. Joint angles q turn: joint 1 about base z,
// joints 2 and 4 about -y, joint 3 about +y, joint 5 about z, joint 6 about
// the flange's z (which points along -y of the wrist).
class Arm {
  constructor() {
    this.root = new THREE.Group();
    scene.add(this.root);
    this.links = null;
  }

  build(links) {
    this.root.clear();
    const { A3, A4, D1, D2, D5, D6 } = links;
    const r = Math.max(0.03, 0.09 * (A3 + A4) / 0.8);
    this.j1 = new THREE.Group();
    this.root.add(this.j1);
    rod(this.root, [0, 0, 0], [0, 0, D1 * 0.6], r * 1.3);
    drum(this.j1, [0, 0, 1], r * 1.1, D1 * 0.5);
    rod(this.j1, [0, 0, 0], [0, 0, D1], r);
    rod(this.j1, [0, 0, D1], [0, -D2, D1], r);
    this.j2 = this.joint(this.j1, [0, -D2, D1], [0, 1, 0], r);
    rod(this.j2, [0, 0, 0], [0, 0, A3], r * 0.9);
    this.j3 = this.joint(this.j2, [0, 0, A3], [0, 1, 0], r * 0.9);
    rod(this.j3, [0, 0, 0], [0, 0, A4], r * 0.75);
    this.j4 = this.joint(this.j3, [0, 0, A4], [0, 1, 0], r * 0.7);
    rod(this.j4, [0, 0, 0], [0, 0, D5], r * 0.6);
    this.j5 = this.joint(this.j4, [0, 0, D5], [0, 0, 1], r * 0.6);
    rod(this.j5, [0, 0, 0], [0, -D6, 0], r * 0.55);
    // The flange frame at zero joints is the wrist frame turned a quarter about x.
    const flangeMount = new THREE.Group();
    flangeMount.position.set(0, -D6, 0);
    flangeMount.rotation.x = Math.PI / 2;
    this.j5.add(flangeMount);
    this.j6 = new THREE.Group();
    flangeMount.add(this.j6);
    drum(this.j6, [0, 0, 1], r * 0.6, 0.012);
    this.j6.add(new THREE.AxesHelper(0.12));
    this.tool = new THREE.Group();
    this.tool.add(new THREE.AxesHelper(0.08));
    this.j6.add(this.tool);
    this.links = links;
  }

  joint(parent, position, axis, radius) {
    const group = new THREE.Group();
    group.position.set(...position);
    parent.add(group);
    drum(group, axis, radius * 1.1, radius * 2.2);
    return group;
  }

  pose(q, tool) {
    this.j1.rotation.z = q[0];
    this.j2.rotation.y = -q[1];
    this.j3.rotation.y = q[2];
    this.j4.rotation.y = -q[3];
    this.j5.rotation.z = q[4];
    this.j6.rotation.z = q[5];
    this.tool.position.set(...tool.position);
    const [w, x, y, z] = tool.orientation;
    this.tool.quaternion.set(x, y, z, w).normalize();
    this.root.updateMatrixWorld(true);
  }

  flangeWorldPosition() {
    const p = new THREE.Vector3();
    this.j6.getWorldPosition(p);
    return [p.x, p.y, p.z];
  }
}
const arm = new Arm();

// The flange path, oldest points dropped once the buffer is full.
const pathPositions = new Float32Array(PATH_POINTS * 3);
const pathGeometry = new THREE.BufferGeometry();
pathGeometry.setAttribute('position', new THREE.BufferAttribute(pathPositions, 3));
pathGeometry.setDrawRange(0, 0);
scene.add(new THREE.Line(pathGeometry, new THREE.LineBasicMaterial({ color: 0xfbbf24 })));
let pathCount = 0;
function extendPath(p) {
  if (pathCount > 0) {
    const i = (pathCount - 1) * 3;
    const d = Math.hypot(p[0] - pathPositions[i], p[1] - pathPositions[i + 1], p[2] - pathPositions[i + 2]);
    if (d < PATH_STEP) return;
  }
  if (pathCount === PATH_POINTS) {
    pathPositions.copyWithin(0, (PATH_POINTS / 2) * 3);
    pathCount = PATH_POINTS / 2;
  }
  pathPositions.set(p, pathCount * 3);
  pathCount += 1;
  pathGeometry.setDrawRange(0, pathCount);
  pathGeometry.attributes.position.needsUpdate = true;
  pathGeometry.computeBoundingSphere();
}

// Drawn on demand: after a snapshot, a resize or a camera move.
const stats = { updates: 0, framesDrawn: 0, lastSeq: 0 };
let drawPending = false;
function requestDraw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => {
    drawPending = false;
    renderer.render(scene, camera);
    stats.framesDrawn += 1;
  });
}
controls.addEventListener('change', requestDraw);
function resize() {
  const w = sceneBox.clientWidth, h = sceneBox.clientHeight;
  renderer.setSize(w, h);
  camera.aspect = w / Math.max(h, 1);
  camera.updateProjectionMatrix();
  requestDraw();
}
new ResizeObserver(resize).observe(sceneBox);

// ---- Plot of the six joints ----
const plotBox = document.getElementById('plot');
const plotData = [[], [], [], [], [], [], []];
const plot = new uPlot({
  width: 600,
  height: 220,
  legend: { show: true },
  scales: {
    x: { time: false },
    // At least a half turn each way, wider when a joint goes beyond it.
    y: { range: (u, min, max) => [Math.min(min ?? 0, -Math.PI / 2) - 0.1, Math.max(max ?? 0, Math.PI / 2) + 0.1] },
  },
  axes: [
    { stroke: '#7c8692', grid: { stroke: '#2a3038' }, label: 's' },
    { stroke: '#7c8692', grid: { stroke: '#2a3038' } },
  ],
  series: [{ label: 't' }, ...JOINT_COLOURS.map((c, i) => ({ label: `J${i + 1}`, stroke: c, width: 1.5 }))],
}, plotData, plotBox);
new ResizeObserver(() => plot.setSize({ width: plotBox.clientWidth, height: 220 })).observe(plotBox);
// The plot is redrawn at most every PLOT_REDRAW_MS, leaving the frames to the 3D view;
// a trailing redraw shows the last samples once updates stop.
const PLOT_REDRAW_MS = 100;
let plotDrawnAt = 0;
let plotTimer = null;
function redrawPlot() {
  plotTimer = null;
  plotDrawnAt = performance.now();
  const t = plotData[0].length ? plotData[0][plotData[0].length - 1] : 0;
  plot.batch(() => {
    plot.setData(plotData, false);
    plot.setScale('x', { min: Math.max(0, t - PLOT_SECONDS), max: Math.max(t, PLOT_SECONDS) });
  });
}
function extendPlot(t, q) {
  plotData[0].push(t);
  q.forEach((v, i) => plotData[i + 1].push(v));
  let old = 0;
  while (old < plotData[0].length && plotData[0][old] < t - PLOT_SECONDS) old += 1;
  if (old > 0) plotData.forEach((series) => series.splice(0, old));
  if (plotTimer === null) {
    plotTimer = setTimeout(redrawPlot, Math.max(0, PLOT_REDRAW_MS - (performance.now() - plotDrawnAt)));
  }
}

// ---- Numbers, lamps, events ----
const jointRows = [];
const jointBody = document.getElementById('joints');
for (let i = 0; i < 6; i += 1) {
  const row = document.createElement('tr');
  row.innerHTML = `<th style="color:${JOINT_COLOURS[i]}">J${i + 1}</th><td id="joint-${i + 1}"></td>` +
    `<td id="joint-deg-${i + 1}"></td><td id="target-${i + 1}"></td>`;
  jointBody.appendChild(row);
  jointRows.push(row.children);
}
const boardLamps = [];
const boardBox = document.getElementById('board-do');
for (let i = 0; i < 48; i += 1) {
  const lamp = document.createElement('i');
  lamp.className = 'lamp';
  lamp.title = `DO ${i}`;
  lamp.dataset.address = i;
  boardBox.appendChild(lamp);
  boardLamps.push(lamp);
}
const toolLamps = [];
const toolBox = document.getElementById('tool-io');
for (let i = 0; i < 4; i += 1) {
  const span = document.createElement('span');
  span.innerHTML = `<i class="lamp" data-line="${i}"></i><span>${i}</span>`;
  toolBox.appendChild(span);
  toolLamps.push({ lamp: span.firstChild, label: span.lastChild });
}
const text = (id, value) => { document.getElementById(id).textContent = value; };
const fixed = (values, digits) => values.map((v) => (v === null ? '-' : v.toFixed(digits))).join('  ');

function showNumbers(s) {
  s.joints.forEach((q, i) => {
    jointRows[i][1].textContent = q.toFixed(4);
    jointRows[i][2].textContent = (q * 180 / Math.PI).toFixed(2);
    jointRows[i][3].textContent = s.move.target ? s.move.target[i].toFixed(4) : '-';
  });
  text('move-kind', s.move.kind || 'none');
  text('flange-position', fixed(s.flange.position, 4));
  text('flange-orientation', fixed(s.flange.orientation, 4));
  text('end-speed', s.endSpeed.toFixed(3));
  text('robot-type', `robot type ${s.robotType}`);
  for (const lamp of document.querySelectorAll('#state .lamp')) {
    lamp.classList.toggle('on', Boolean(s.state[lamp.dataset.state]));
  }
  s.boardDO.forEach((level, i) => boardLamps[i] && boardLamps[i].classList.toggle('on', level !== 0));
  s.toolIO.forEach((line, i) => {
    toolLamps[i].lamp.classList.toggle('on', line.output && line.level !== 0);
    toolLamps[i].lamp.classList.toggle('input', !line.output);
    toolLamps[i].label.textContent = `${i} ${line.output ? 'out' : 'in'}`;
  });
}

let shownEvent = -1;
function showEvents(events) {
  const newest = events.length ? events[events.length - 1].number : 0;
  if (newest === shownEvent) return;
  shownEvent = newest;
  const body = document.getElementById('events');
  body.replaceChildren(...events.slice().reverse().map((e) => {
    const row = document.createElement('tr');
    row.dataset.type = e.type;
    row.dataset.code = e.code;
    for (const value of [e.number, e.time, e.type, e.code, e.text]) {
      const cell = document.createElement('td');
      cell.textContent = value;
      row.appendChild(cell);
    }
    return row;
  }));
}

function sameLinks(a, b) {
  return b !== null && ['A3', 'A4', 'D1', 'D2', 'D5', 'D6'].every((k) => a[k] === b[k]);
}

function show(s) {
  if (!sameLinks(s.links, arm.links)) {
    arm.build(s.links);
    pathCount = 0;
    pathGeometry.setDrawRange(0, 0);
  }
  arm.pose(s.joints, s.tool);
  extendPath(s.flange.position);
  extendPlot(s.t, s.joints);
  showNumbers(s);
  showEvents(s.events);
  stats.updates += 1;
  stats.lastSeq = s.seq;
  requestDraw();
}

// ---- The stream ----
const link = document.getElementById('link');
const stream = new EventSource('/events');
stream.onopen = () => { link.classList.add('on'); text('link-text', 'live'); };
stream.onerror = () => { link.classList.remove('on'); text('link-text', 'reconnecting'); };
stream.onmessage = (message) => show(JSON.parse(message.data));

// Read-only hooks for tests and measurements.
window.viewer = { stats, flangeWorldPosition: () => arm.flangeWorldPosition() };
