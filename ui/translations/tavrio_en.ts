<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>关于 Tavrio</source>
        <translation>About Tavrio</translation>
    </message>
    <message>
        <source>简要操作说明</source>
        <translation>Quick guide</translation>
    </message>
    <message>
        <source>1.移动鼠标到城市并点击左键可选择城市
2.shift+左键=移动城市
3.shift+D=删除当前城市</source>
        <translation>1. Click a city to select it
2. Shift + left button = move a city
3. Shift+D = delete the current city</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CBackgroundRun</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CBoundRun</name>
    <message>
        <source>正在计算下界...</source>
        <translation>Computing the lower bound...</translation>
    </message>
</context>
<context>
    <name>CHeuristicRun</name>
    <message>
        <source>正在计算路径...</source>
        <translation>Computing the tour...</translation>
    </message>
</context>
<context>
    <name>CMainDlg</name>
    <message>
        <source>地图文件 (*.map)</source>
        <translation>Map files (*.map)</translation>
    </message>
    <message>
        <source>地图(&amp;M)</source>
        <translation>&amp;Map</translation>
    </message>
    <message>
        <source>打开地图(&amp;I)</source>
        <translation>Open map f&amp;ile...</translation>
    </message>
    <message>
        <source>导入TSPLIB(&amp;T)</source>
        <translation>Import &amp;TSPLIB...</translation>
    </message>
    <message>
        <source>保存地图(&amp;S)</source>
        <translation>&amp;Save map...</translation>
    </message>
    <message>
        <source>保存图片(&amp;P)</source>
        <translation>Save &amp;picture...</translation>
    </message>
    <message>
        <source>导出TSPLIB(&amp;X)</source>
        <translation>E&amp;xport TSPLIB...</translation>
    </message>
    <message>
        <source>随机生成(&amp;R)</source>
        <translation>&amp;Random map...</translation>
    </message>
    <message>
        <source>删除当前城市坐标(&amp;D)</source>
        <translation>&amp;Delete current city</translation>
    </message>
    <message>
        <source>清空地图(&amp;C)</source>
        <translation>&amp;Clear map</translation>
    </message>
    <message>
        <source>退出(&amp;Q)</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>计算(&amp;C)</source>
        <translation>&amp;Compute</translation>
    </message>
    <message>
        <source>启动计算(&amp;B)</source>
        <translation>&amp;Begin computation</translation>
    </message>
    <message>
        <source>终止计算(&amp;E)</source>
        <translation>&amp;End computation</translation>
    </message>
    <message>
        <source>统计(&amp;S)</source>
        <translation>&amp;Statistics</translation>
    </message>
    <message>
        <source>显示趋势图(&amp;T)</source>
        <translation>Show &amp;trend chart</translation>
    </message>
    <message>
        <source>背景(&amp;B)</source>
        <translation>&amp;Background</translation>
    </message>
    <message>
        <source>设定背景图像(&amp;S)</source>
        <translation>&amp;Set background image...</translation>
    </message>
    <message>
        <source>显示背景图像(&amp;V)</source>
        <translation>&amp;View background image</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于Tavrio(&amp;A)</source>
        <translation>&amp;About Tavrio</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>停止计算失败!</source>
        <translation>Stopping the computation failed!</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>是否删除所有城市坐标?</source>
        <translation>Delete all cities?</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>启动计算失败!</source>
        <translation>Starting the computation failed!</translation>
    </message>
    <message>
        <source>最近邻路径(&amp;N)</source>
        <translation>&amp;Nearest neighbour tour</translation>
    </message>
    <message>
        <source>贪心路径(&amp;G)</source>
        <translation>&amp;Greedy tour</translation>
    </message>
    <message>
        <source>空间填充曲线路径(&amp;F)</source>
        <translation>Space-&amp;filling curve tour</translation>
    </message>
    <message>
        <source>2-opt优化(&amp;O)</source>
        <translation>2-&amp;opt improvement</translation>
    </message>
    <message>
        <source>Or-opt优化(&amp;R)</source>
        <translation>O&amp;r-opt improvement</translation>
    </message>
    <message>
        <source>暂停计算(&amp;P)</source>
        <translation>&amp;Pause computation</translation>
    </message>
    <message>
        <source> (已暂停)</source>
        <translation type="vanished"> (paused)</translation>
    </message>
    <message>
        <source>单步(&amp;T)</source>
        <translation>S&amp;tep</translation>
    </message>
    <message>
        <source>速度(&amp;V)</source>
        <translation>Speed le&amp;vel</translation>
    </message>
    <message>
        <source>全速(&amp;F)</source>
        <translation>&amp;Full speed</translation>
    </message>
    <message>
        <source>每秒100代</source>
        <translation>100 generations a second</translation>
    </message>
    <message>
        <source>每秒10代</source>
        <translation>10 generations a second</translation>
    </message>
    <message>
        <source>每秒1代</source>
        <translation>1 generation a second</translation>
    </message>
    <message>
        <source>录制动画(&amp;A)...</source>
        <translation>Record &amp;animation...</translation>
    </message>
    <message>
        <source>磁盘空间不足，图片日志已暂停。</source>
        <translation>The disk is nearly full: the picture log is paused.</translation>
    </message>
    <message>
        <source>图片日志(&amp;P)</source>
        <translation>&amp;Picture log</translation>
    </message>
    <message>
        <source>计算进行中，此命令暂不可用。</source>
        <translation>Not available while a computation runs.</translation>
    </message>
    <message>
        <source>保存图片失败!</source>
        <translation>Saving the picture failed!</translation>
    </message>
    <message>
        <source>至少需要两个城市。</source>
        <translation>At least two cities are needed.</translation>
    </message>
    <message>
        <source>应为“编号 x y”，却是“%1”</source>
        <translation>expected 'id x y', found '%1'</translation>
    </message>
    <message>
        <source>坐标超出范围：“%1”</source>
        <translation>coordinate out of range in '%1'</translation>
    </message>
    <message>
        <source>节点多于 DIMENSION %1</source>
        <translation>more nodes than DIMENSION %1</translation>
    </message>
    <message>
        <source>应为“键 : 值”或数据段，却是“%1”</source>
        <translation>expected 'KEY : value' or a section, found '%1'</translation>
    </message>
    <message>
        <source>%1 后应有“:”</source>
        <translation>expected ':' after %1</translation>
    </message>
    <message>
        <source>DIMENSION 须为正整数，而不是“%1”</source>
        <translation>DIMENSION must be a positive whole number, not '%1'</translation>
    </message>
    <message>
        <source>DIMENSION %1 过大（至多 %2 个节点）</source>
        <translation>DIMENSION %1 is too large (at most %2 nodes)</translation>
    </message>
    <message>
        <source>DIMENSION 给出两次且数值不同</source>
        <translation>DIMENSION is given twice with different values</translation>
    </message>
    <message>
        <source>这是路径文件，不是问题实例</source>
        <translation>this is a tour file, not a problem instance</translation>
    </message>
    <message>
        <source>这是路径文件（TYPE TOUR），不是问题实例</source>
        <translation>this is a tour file (TYPE TOUR), not a problem instance</translation>
    </message>
    <message>
        <source>不支持 %1：只能导入节点坐标</source>
        <translation>%1 is not supported: only node coordinates can be imported</translation>
    </message>
    <message>
        <source>NODE_COORD_SECTION 出现了两次</source>
        <translation>NODE_COORD_SECTION appears twice</translation>
    </message>
    <message>
        <source>不支持 TYPE %1：只能导入对称 TSP 实例</source>
        <translation>TYPE %1 is not supported: only symmetric TSP instances can be imported</translation>
    </message>
    <message>
        <source>不支持 EDGE_WEIGHT_TYPE %1：只能导入 EUC_2D、CEIL_2D 和 ATT</source>
        <translation>EDGE_WEIGHT_TYPE %1 is not supported: only EUC_2D, CEIL_2D and ATT can be imported</translation>
    </message>
    <message>
        <source>不支持 NODE_COORD_TYPE %1：只支持 TWOD_COORDS</source>
        <translation>NODE_COORD_TYPE %1 is not supported: only TWOD_COORDS</translation>
    </message>
    <message>
        <source>没有 EDGE_WEIGHT_TYPE：距离规则未知</source>
        <translation>no EDGE_WEIGHT_TYPE: the distance rule is unknown</translation>
    </message>
    <message>
        <source>没有 NODE_COORD_SECTION</source>
        <translation>no NODE_COORD_SECTION</translation>
    </message>
    <message>
        <source>NODE_COORD_SECTION 中没有节点</source>
        <translation>NODE_COORD_SECTION lists no nodes</translation>
    </message>
    <message>
        <source>DIMENSION 为 %1，文件却列出 %2 个节点</source>
        <translation>DIMENSION is %1 but the file lists %2 nodes</translation>
    </message>
    <message>
        <source>节点编号 %1 超出 1..%2</source>
        <translation>node id %1 is outside 1..%2</translation>
    </message>
    <message>
        <source>节点 %1 列出了两次</source>
        <translation>node %1 is listed twice</translation>
    </message>
    <message>
        <source>应为节点编号，却是“%1”</source>
        <translation>expected a node number, found '%1'</translation>
    </message>
    <message>
        <source>节点 %1 超出范围</source>
        <translation>node %1 is out of range</translation>
    </message>
    <message>
        <source>这是问题实例，不是路径文件</source>
        <translation>this is a problem instance, not a tour file</translation>
    </message>
    <message>
        <source>路径文件不支持 %1</source>
        <translation>%1 is not supported in a tour file</translation>
    </message>
    <message>
        <source>TYPE %1 不是路径</source>
        <translation>TYPE %1 is not a tour</translation>
    </message>
    <message>
        <source>没有 TOUR_SECTION</source>
        <translation>no TOUR_SECTION</translation>
    </message>
    <message>
        <source>TOUR_SECTION 中没有节点</source>
        <translation>TOUR_SECTION lists no nodes</translation>
    </message>
    <message>
        <source>DIMENSION 为 %1，路径却列出 %2 个节点</source>
        <translation>DIMENSION is %1 but the tour lists %2 nodes</translation>
    </message>
    <message>
        <source>路径经过 %1 个节点，实例有 %2 个</source>
        <translation>the tour visits %1 nodes, the instance has %2</translation>
    </message>
    <message>
        <source>路径中的节点 %1 超出 1..%2</source>
        <translation>the tour names node %1, outside 1..%2</translation>
    </message>
    <message>
        <source>路径两次经过节点 %1</source>
        <translation>the tour visits node %1 twice</translation>
    </message>
    <message>
        <source>无法读取，或对 TSPLIB 文件而言过大</source>
        <translation>cannot be read, or too large for a TSPLIB file</translation>
    </message>
    <message>
        <source>不是 TSPLIB 文件</source>
        <translation>not a TSPLIB file</translation>
    </message>
    <message>
        <source>至多选择一个路径文件</source>
        <translation>choose at most one tour file</translation>
    </message>
    <message>
        <source>只能选择一个实例 (.tsp)</source>
        <translation>choose one instance (.tsp) only</translation>
    </message>
    <message>
        <source>请选择一个实例 (.tsp)，可另选一个路径文件</source>
        <translation>choose an instance (.tsp), and a tour with it if you like</translation>
    </message>
    <message>
        <source>地图中没有可导出的城市</source>
        <translation>the map has no cities to export</translation>
    </message>
    <message>
        <source>最优路径不是地图城市的路径</source>
        <translation>the best tour is not a tour of the map's cities</translation>
    </message>
    <message>
        <source>无法写入</source>
        <translation>cannot be written</translation>
    </message>
    <message>
        <source>第%1行：</source>
        <translation>line %1: </translation>
    </message>
    <message>
        <source>无法导入TSPLIB实例</source>
        <translation>The TSPLIB instance cannot be imported.</translation>
    </message>
    <message>
        <source>保存地图失败!</source>
        <translation>Saving the map failed!</translation>
    </message>
    <message>
        <source>打开地图失败!</source>
        <translation>Opening the map failed!</translation>
    </message>
    <message>
        <source>第%1行不是有效的城市行</source>
        <translation>Line %1 is not a valid city line</translation>
    </message>
    <message>
        <source>第%1行的坐标太大</source>
        <translation>The coordinates on line %1 are too large</translation>
    </message>
    <message>
        <source>文件中没有城市</source>
        <translation>The file holds no city</translation>
    </message>
    <message>
        <source>第%1行的路径序号无效</source>
        <translation>Line %1 has an invalid tour entry</translation>
    </message>
    <message>
        <source>Lin-Kernighan优化(&amp;K)</source>
        <translation>Lin-&amp;Kernighan</translation>
    </message>
    <message>
        <source>迭代Lin-Kernighan(&amp;I)</source>
        <translation>&amp;Iterated Lin-Kernighan</translation>
    </message>
    <message>
        <source>无法读取文件,或文件过大</source>
        <translation>the file cannot be read, or is too large</translation>
    </message>
    <message>
        <source>既不是UTF-8也不是GBK文本</source>
        <translation>neither UTF-8 nor GBK text</translation>
    </message>
    <message>
        <source>标题行没有x/y或lon/lat列</source>
        <translation>the header names no x/y or lon/lat columns</translation>
    </message>
    <message>
        <source>缺少字段</source>
        <translation>missing field</translation>
    </message>
    <message>
        <source>字段过多</source>
        <translation>too many fields</translation>
    </message>
    <message>
        <source>引号字段没有结束</source>
        <translation>a quoted field does not end</translation>
    </message>
    <message>
        <source>不是数字</source>
        <translation>not a number</translation>
    </message>
    <message>
        <source>NaN或无穷大</source>
        <translation>NaN or infinity</translation>
    </message>
    <message>
        <source>坐标超出范围</source>
        <translation>coordinate out of range</translation>
    </message>
    <message>
        <source>少于两个地点</source>
        <translation>fewer than two places</translation>
    </message>
    <message>
        <source>地点多于%1个</source>
        <translation>more than %1 places</translation>
    </message>
    <message>
        <source>所有地点都在同一点</source>
        <translation>every place is at the same point</translation>
    </message>
    <message>
        <source>第%1行: %2</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>导入坐标(&amp;O)...</source>
        <translation>Import c&amp;oordinates...</translation>
    </message>
    <message>
        <source>导出路线(&amp;E)...</source>
        <translation>&amp;Export route...</translation>
    </message>
    <message>
        <source>坐标文件 (*.csv *.tsv *.txt)</source>
        <translation>Coordinate files (*.csv *.tsv *.txt)</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>导出路线失败!</source>
        <translation>Exporting the route failed!</translation>
    </message>
    <message>
        <source>地图有%1个城市, 下界最多只能计算%2个城市。</source>
        <translation>The map has %1 cities; a lower bound can be computed for at most %2.</translation>
    </message>
    <message>
        <source>下界(&amp;L)</source>
        <translation>&amp;Lower bound</translation>
    </message>
</context>
<context>
    <name>CMapRecording</name>
    <message>
        <source>GIF 动画 (*.gif)</source>
        <translation>GIF animation (*.gif)</translation>
    </message>
    <message>
        <source>WebP 动画 (*.webp)</source>
        <translation>WebP animation (*.webp)</translation>
    </message>
    <message>
        <source>保存动画失败!</source>
        <translation>Saving the animation failed!</translation>
    </message>
    <message>
        <source>动画编码失败。</source>
        <translation>The animation could not be encoded.</translation>
    </message>
</context>
<context>
    <name>CStatusWords</name>
    <message>
        <source>%1个城市 第%2代 最优产生于第%3代 分数%4 里程%5 灾变倒计数%6 灾变计数%7 群体平均分%8 用时%9</source>
        <translation>%1 cities gen %2 best in gen %3 score %4 length %5 countdown %6 catastrophes %7 average %8 time %9</translation>
    </message>
    <message>
        <source> 最优</source>
        <translation> optimal</translation>
    </message>
    <message>
        <source> 下界%1 差距≤%2%</source>
        <translation> bound %1 gap ≤ %2%</translation>
    </message>
    <message>
        <source>第%1代 用时%2</source>
        <translation>Generation %1, time %2</translation>
    </message>
    <message>
        <source>%1 (已暂停)</source>
        <translation>%1 (paused)</translation>
    </message>
    <message>
        <source>迭代Lin-Kernighan 扰动%1次 用时%2</source>
        <translation>Iterated Lin-Kernighan, %1 kicks, time %2</translation>
    </message>
    <message>
        <source>Tavrio问题</source>
        <translation>Tavrio problem</translation>
    </message>
</context>
<context>
    <name>CRandCreateDlg</name>
    <message>
        <source>随机生成地图</source>
        <translation>Random map</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>城市个数</source>
        <translation>Cities</translation>
    </message>
    <message>
        <source>Please enter an integer.</source>
        <translation>Please enter an integer.</translation>
    </message>
    <message>
        <source>Please enter an integer between %1 and %2.</source>
        <translation>Please enter an integer between %1 and %2.</translation>
    </message>
</context>
<context>
    <name>CTrendDlg</name>
    <message>
        <source>最优分</source>
        <translation>Best</translation>
    </message>
    <message>
        <source>平均分</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>趋势图</source>
        <translation>Trend chart</translation>
    </message>
</context>
</TS>
