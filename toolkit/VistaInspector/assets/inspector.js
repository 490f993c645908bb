'use strict';
// The inspector page: pictures and names from /api/graphs, live updates from /api/events.
const token = document.querySelector('meta[name="inspector-token"]').content;
let graphs = [];
let revision = -1;
let nodeRows = [];   // per node of all graphs: {graph, node, type}
let portRows = [];   // per out-port of all graphs: {nodeIndex, port, row, cells, label}
const $ = (id) => document.getElementById(id);

function text(tag, value, className) {
  const cell = document.createElement(tag);
  cell.textContent = value;
  if (className) cell.className = className;
  return cell;
}

function formatValue(value) {
  if (Array.isArray(value)) return '(' + value.map(formatValue).join(', ') + ')';
  if (typeof value === 'number') return Number.isInteger(value) ? String(value) : value.toPrecision(6);
  if (value === null) return 'null';
  return String(value);
}

// The graphs being fetched: events that come meanwhile with the new revision ask for them once,
// not once each, however long a large graph takes to be laid out.
let loading = null;
function reloadGraphs() {
  if (!loading) loading = loadGraphs().finally(() => { loading = null; });
  return loading;
}

async function loadGraphs() {
  const response = await fetch('/api/graphs', { cache: 'no-store' });
  const data = await response.json();
  graphs = data.graphs;
  revision = data.revision;
  $('reload').textContent = data.reload;
  nodeRows = [];
  portRows = [];
  const pictures = $('pictures');
  pictures.replaceChildren();
  const valueBody = $('values').tBodies[0];
  valueBody.replaceChildren();
  graphs.forEach((graph, g) => {
    const box = document.createElement('div');
    box.className = 'picture';
    box.dataset.graph = graph.name;
    box.appendChild(text('h2', graph.name));
    if (graph.svg) {
      const holder = document.createElement('div');
      holder.innerHTML = graph.svg.slice(graph.svg.indexOf('<svg'));
      box.appendChild(holder);
    } else {
      box.appendChild(text('p', 'This graph has too many nodes to draw.'));
    }
    graph.nodes.forEach((node, n) => {
      if (node.reason) box.appendChild(text('p', node.name + ' is not valid: ' + node.reason, 'invalid-note'));
    });
    pictures.appendChild(box);
    graph.nodes.forEach((node, n) => {
      const nodeIndex = nodeRows.length;
      const svgNode = box.querySelector('g[id="g' + g + 'n' + n + '"]');
      let label = null;
      if (svgNode) {
        const shape = svgNode.querySelector('ellipse, polygon, path');
        if (shape) {
          const box2 = shape.getBBox();
          label = document.createElementNS('http://www.w3.org/2000/svg', 'text');
          label.setAttribute('x', box2.x + box2.width / 2);
          label.setAttribute('y', box2.y + box2.height + 9);
          label.setAttribute('text-anchor', 'middle');
          label.setAttribute('class', 'live');
          svgNode.appendChild(label);
        }
      }
      nodeRows.push({ graph: graph.name, node: node.name, type: node.type, svgNode, label, ports: [] });
      node.ports.forEach((port) => {
        const row = document.createElement('tr');
        row.dataset.node = node.name;
        const cells = [text('td', graph.name), text('td', node.name), text('td', node.type),
          text('td', port), text('td', ''), text('td', '', 'number')];
        cells.forEach((cell) => row.appendChild(cell));
        valueBody.appendChild(row);
        const entry = { nodeIndex, port, row, value: cells[4], counter: cells[5] };
        portRows.push(entry);
        nodeRows[nodeIndex].ports.push(entry);
      });
    });
  });
  applyFilter();
}

function applyFilter() {
  const filter = $('filter').value.trim().toLowerCase();
  for (const entry of portRows)
    entry.row.hidden = filter !== '' && !nodeRows[entry.nodeIndex].node.toLowerCase().includes(filter);
}

function showStatistics(nodes) {
  const order = nodes.map((stats, i) => i).sort((a, b) =>
    nodes[b].share - nodes[a].share || nodes[b].meanUs - nodes[a].meanUs || a - b);
  const body = $('statistics').tBodies[0];
  const rows = order.map((i) => {
    const stats = nodes[i];
    const info = nodeRows[i];
    const row = document.createElement('tr');
    if (!stats.valid) row.className = 'invalid';
    [text('td', info.graph), text('td', info.node), text('td', info.type),
      text('td', stats.evaluations, 'number'), text('td', stats.meanUs.toFixed(3), 'number'),
      text('td', stats.longestUs.toFixed(3), 'number'),
      text('td', (stats.share * 100).toFixed(2) + ' %', 'number'),
      text('td', stats.waitUs === undefined ? '' : stats.waitUs.toFixed(3), 'number')]
      .forEach((cell) => row.appendChild(cell));
    return row;
  });
  body.replaceChildren(...rows);
}

function showObjects(objects) {
  const rows = [];
  for (const object of objects)
    for (const [property, value] of Object.entries(object.properties)) {
      const row = document.createElement('tr');
      row.dataset.object = object.object;
      row.dataset.property = property;
      [text('td', object.object), text('td', property), text('td', formatValue(value))]
        .forEach((cell) => row.appendChild(cell));
      rows.push(row);
    }
  $('objects').tBodies[0].replaceChildren(...rows);
}

function showPlot(frames) {
  const canvas = $('plot');
  const context = canvas.getContext('2d');
  context.clearRect(0, 0, canvas.width, canvas.height);
  if (frames.length === 0) return;
  const largest = Math.max(1, ...frames.map((f) => f[1]));
  context.strokeStyle = '#36c';
  context.beginPath();
  frames.forEach(([age, ms], i) => {
    const x = canvas.width * (1 + age / 10);
    const y = canvas.height * (1 - ms / largest);
    if (i === 0) context.moveTo(x, y); else context.lineTo(x, y);
  });
  context.stroke();
  $('plot-range').textContent = 'top of the plot: ' + largest.toFixed(2) + ' ms';
}

function showEvent(event) {
  $('frame').textContent = event.frame;
  $('time').textContent = event.time.toFixed(3);
  const state = $('state');
  state.textContent = event.paused ? 'paused' : 'running';
  state.className = event.paused ? 'paused' : '';
  $('pause').disabled = event.paused;
  $('resume').disabled = !event.paused;
  $('step').disabled = !event.paused;
  if (event.revision !== revision) {
    reloadGraphs();
    return;
  }
  event.values.forEach(([counter, value], i) => {
    const entry = portRows[i];
    if (!entry) return;
    entry.value.textContent = formatValue(value);
    entry.counter.textContent = counter;
  });
  nodeRows.forEach((info) => {
    if (info.label)
      info.label.textContent = info.ports.map((p) => p.port + '=' + p.value.textContent).join(' ');
  });
  // A node that stopped since the picture was laid out, such as a Python node whose callback
  // failed under --watch, turns red as an invalid one is drawn.
  event.nodes.forEach((stats, i) => {
    const info = nodeRows[i];
    if (info && info.svgNode) info.svgNode.classList.toggle('stopped', !stats.valid);
  });
  showStatistics(event.nodes);
  showObjects(event.objects);
  showPlot(event.frames);
}

async function control(what) {
  await fetch('/api/' + what, { method: 'POST', headers: { 'X-Inspector-Token': token } });
}

$('pause').addEventListener('click', () => control('pause'));
$('resume').addEventListener('click', () => control('resume'));
$('step').addEventListener('click', () => control('step'));
$('filter').addEventListener('input', applyFilter);

reloadGraphs().then(() => {
  const events = new EventSource('/api/events');
  const controls = ['pause', 'resume', 'step'];
  events.onopen = () => { $('connection').textContent = 'live'; };
  // Until an event comes again the run's state is not known, nor can it be changed.
  events.onerror = () => {
    $('connection').textContent = 'disconnected';
    $('state').textContent = '-';
    $('state').className = '';
    controls.forEach((id) => { $(id).disabled = true; });
  };
  events.addEventListener('end', () => {
    events.close();
    $('connection').textContent = 'the run has ended';
    $('state').textContent = 'ended';
    $('state').className = '';
    controls.forEach((id) => { $(id).disabled = true; });
  });
  events.onmessage = (message) => showEvent(JSON.parse(message.data));
});
