<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Tessaly Version 2.12</source>
        <translation>Tessaly Version 2.12</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>关于 Qorva Tessaly</source>
        <translation>About Qorva Tessaly</translation>
    </message>
    <message>
        <source>版权所有 (C) 2026 Qorva</source>
        <translation>Copyright (C) 2026 Qorva</translation>
    </message>
</context>
<context>
    <name>CAdvancedPage</name>
    <message>
        <source>图片</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>保持图片原样</source>
        <translation>Keep pictures as they are</translation>
    </message>
    <message>
        <source>按图片分辨率确定页面大小</source>
        <translation>Page size from the picture&apos;s resolution</translation>
    </message>
    <message>
        <source>加密</source>
        <translation>Encryption</translation>
    </message>
    <message>
        <source>加密方法:</source>
        <translation>Method:</translation>
    </message>
    <message>
        <source>文字识别</source>
        <translation>Text recognition</translation>
    </message>
    <message>
        <source>识别文字 (OCR)</source>
        <translation>Recognise text (OCR)</translation>
    </message>
    <message>
        <source>语言:</source>
        <translation>Languages:</translation>
    </message>
</context>
<context>
    <name>CDropListCtrl</name>
    <message numerus="yes">
        <source>%n 页</source>
        <translation>
            <numerusform>%n page</numerusform>
            <numerusform>%n pages</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CEncryptPage</name>
    <message>
        <source>加密 PDF 文件 </source>
        <translation>Encrypt PDF file</translation>
    </message>
    <message>
        <source>允许</source>
        <translation>Allow</translation>
    </message>
    <message>
        <source>允许打印</source>
        <translation>Allow printing</translation>
    </message>
    <message>
        <source>允许复制</source>
        <translation>Allow copying</translation>
    </message>
    <message>
        <source>允许修改</source>
        <translation>Allow changes</translation>
    </message>
    <message>
        <source>等级</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>40位加密级别</source>
        <translation>40-bit encryption</translation>
    </message>
    <message>
        <source>128位加密级别</source>
        <translation>128-bit encryption</translation>
    </message>
    <message>
        <source>所有人口令:</source>
        <translation>Owner password:</translation>
    </message>
    <message>
        <source>用户口令:</source>
        <translation>User password:</translation>
    </message>
</context>
<context>
    <name>CMainDlg</name>
    <message>
        <source>图像转换为 PDF 文档</source>
        <translation>Images to PDF documents</translation>
    </message>
    <message>
        <source>转换</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>请输入一个数字。</source>
        <translation>Please enter a number.</translation>
    </message>
    <message>
        <source>请输入一个介于 %1 和 %2 之间的数字。</source>
        <translation>Please enter a number between %1 and %2.</translation>
    </message>
    <message>
        <source>添加文件</source>
        <translation>Add files</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>移除所有</source>
        <translation>Remove all</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>输出文件夹:</source>
        <translation>Output path:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>PDF 页面大小:</source>
        <translation>PDF page size:</translation>
    </message>
    <message>
        <source>人物</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>风景</source>
        <translation>Landscape</translation>
    </message>
    <message>
        <source>图像比例:</source>
        <translation>Image scale:</translation>
    </message>
    <message>
        <source>输出类型:</source>
        <translation>Output type:</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>QORVA Image to PDF Converter</source>
        <translation>QORVA Image to PDF Converter</translation>
    </message>
    <message>
        <source>缩放图像到合适页面大小</source>
        <translation>Fit image to page</translation>
    </message>
    <message>
        <source>不要图像比例</source>
        <translation>No scaling</translation>
    </message>
    <message>
        <source>图像比例</source>
        <translation>Scale by factor</translation>
    </message>
    <message>
        <source>合并成单一的 PDF 文件</source>
        <translation>Merge into one PDF file</translation>
    </message>
    <message>
        <source>每幅图像创建单独的 PDF 文件</source>
        <translation>One PDF file per image</translation>
    </message>
    <message>
        <source>输入文件</source>
        <translation>Input file</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>关于...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>所有文件 (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>选择一个要转换的文件夹:</source>
        <translation>Choose the output folder:</translation>
    </message>
    <message>
        <source>Adobe PDF 文件 (*.PDF)</source>
        <translation>Adobe PDF files (*.PDF)</translation>
    </message>
    <message>
        <source>它不是普通文件</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>它大于 1 MiB</source>
        <translation>it is larger than 1 MiB</translation>
    </message>
    <message>
        <source>无法读取它</source>
        <translation>it cannot be read</translation>
    </message>
    <message>
        <source>它不含页面大小行</source>
        <translation>it holds no page-size lines</translation>
    </message>
    <message>
        <source>页面大小文件 %1 未被使用（%2）；现使用内置的页面大小，该文件保持原样。</source>
        <translation>The page-size file %1 is not used (%2); the built-in page sizes are used and the file is left as it is.</translation>
    </message>
    <message numerus="yes">
        <source>退出并丢弃列表中的 %n 个图像吗?</source>
        <translation>
            <numerusform>Quit and discard the %n image in the list?</numerusform>
            <numerusform>Quit and discard the %n images in the list?</numerusform>
        </translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message numerus="yes">
        <source>已取消: 已写入 %n 个文件到 %1</source>
        <translation>
            <numerusform>Cancelled: %n file was written to %1</numerusform>
            <numerusform>Cancelled: %n files were written to %1</numerusform>
        </translation>
    </message>
    <message>
        <source>已取消: 没有写入任何文件; 原有的文件已保留</source>
        <translation>Cancelled: nothing was written; the existing file was kept</translation>
    </message>
    <message>
        <source>已取消: 没有写入任何文件</source>
        <translation>Cancelled: nothing was written</translation>
    </message>
    <message>
        <source>%1 / %2 个图像无法载入:</source>
        <translation>%1 of %2 images could not be loaded:</translation>
    </message>
    <message numerus="yes">
        <source>……另外 %n 个</source>
        <translation>
            <numerusform>... and %n more</numerusform>
            <numerusform>... and %n more</numerusform>
        </translation>
    </message>
    <message>
        <source>按名称排序</source>
        <translation>Sort by name</translation>
    </message>
    <message>
        <source>倒序</source>
        <translation>Reverse order</translation>
    </message>
    <message>
        <source>图像文件 (%1)</source>
        <translation>Image files (%1)</translation>
    </message>
    <message>
        <source>添加文件夹...</source>
        <translation>Add folder...</translation>
    </message>
    <message>
        <source>添加文件...</source>
        <translation>Add files...</translation>
    </message>
</context>
<context>
    <name>CPageSetupPage</name>
    <message>
        <source>DPI:</source>
        <translation>DPI:</translation>
    </message>
    <message>
        <source>页边空白(毫米)</source>
        <translation>Margins (mm)</translation>
    </message>
    <message>
        <source>顶部:</source>
        <translation>Top:</translation>
    </message>
    <message>
        <source>底部:</source>
        <translation>Bottom:</translation>
    </message>
    <message>
        <source>左边:</source>
        <translation>Left:</translation>
    </message>
    <message>
        <source>右边:</source>
        <translation>Right:</translation>
    </message>
</context>
<context>
    <name>CPdfInfoPage</name>
    <message>
        <source>标题:</source>
        <translation>Title:</translation>
    </message>
    <message>
        <source>主题:</source>
        <translation>Subject:</translation>
    </message>
    <message>
        <source>作者:</source>
        <translation>Author:</translation>
    </message>
    <message>
        <source>关键词:</source>
        <translation>Keywords:</translation>
    </message>
    <message>
        <source>创建者:</source>
        <translation>Creator:</translation>
    </message>
</context>
<context>
    <name>CPreviewStatic</name>
    <message>
        <source>正在加载...</source>
        <translation>Loading...</translation>
    </message>
</context>
<context>
    <name>CSettingsDlg</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Qorva Image to PDF setting</source>
        <translation>Qorva Image to PDF setting</translation>
    </message>
    <message>
        <source>PDF Info</source>
        <translation>PDF Info</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <translation>Encrypt</translation>
    </message>
    <message>
        <source>Page setting</source>
        <translation>Page setting</translation>
    </message>
    <message>
        <source>Watermark</source>
        <translation>Watermark</translation>
    </message>
    <message>
        <source>请输入一个数字。</source>
        <translation>Please enter a number.</translation>
    </message>
    <message>
        <source>恢复默认值</source>
        <translation>Restore defaults</translation>
    </message>
    <message>
        <source>高级</source>
        <translation>Advanced</translation>
    </message>
</context>
<context>
    <name>CWatermarkPage</name>
    <message>
        <source>时间:~小时 : 分钟~</source>
        <translation>Time:~hour : minute~</translation>
    </message>
    <message>
        <source>日期:~月, 日, 年~</source>
        <translation>Date:~month, date, year~</translation>
    </message>
    <message>
        <source>日期:~年-月-日~</source>
        <translation>Date:~year-month-date~</translation>
    </message>
    <message>
        <source>日期:~月 / 日 / 年~</source>
        <translation>Date:~month / date / year~</translation>
    </message>
    <message>
        <source>文件名称:~文件名称~</source>
        <translation>File name:~filename~</translation>
    </message>
    <message>
        <source>页码: ~页面编号~</source>
        <translation>Page: ~page NO~</translation>
    </message>
    <message>
        <source>页眉</source>
        <translation>Header</translation>
    </message>
    <message>
        <source>位置:</source>
        <translation>Position:</translation>
    </message>
    <message>
        <source>插入:</source>
        <translation>Insert:</translation>
    </message>
    <message>
        <source>页脚</source>
        <translation>Footer</translation>
    </message>
    <message>
        <source>插入</source>
        <translation>Insert</translation>
    </message>
    <message>
        <source>文本水印标记</source>
        <translation>Text watermark</translation>
    </message>
    <message>
        <source>尺寸(毫米):</source>
        <translation>Size (mm):</translation>
    </message>
    <message>
        <source>左边</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>居中对齐(C)</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>右边</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>左顶部</source>
        <translation>Top left</translation>
    </message>
    <message>
        <source>上边</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>右顶部</source>
        <translation>Top right</translation>
    </message>
    <message>
        <source>左底部</source>
        <translation>Bottom left</translation>
    </message>
    <message>
        <source>下边</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>右底部</source>
        <translation>Bottom right</translation>
    </message>
</context>
<context>
    <name>GuiRunHost</name>
    <message>
        <source>文件 %1 已存在。要如何处理已存在的输出文件?</source>
        <translation>File %1 already exists. What should be done with the existing output files?</translation>
    </message>
    <message>
        <source>全部替换</source>
        <translation>Replace all</translation>
    </message>
    <message>
        <source>全部跳过</source>
        <translation>Skip all</translation>
    </message>
    <message>
        <source>逐个询问</source>
        <translation>Ask for each</translation>
    </message>
</context>
<context>
    <name>RunCauses</name>
    <message>
        <source>文件不存在</source>
        <translation>no such file</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>无法读取（%1）</source>
        <translation>not readable (%1)</translation>
    </message>
    <message>
        <source>不是可读取的图像格式</source>
        <translation>not an image format that is read</translation>
    </message>
    <message>
        <source>无法识别的图像格式</source>
        <translation>unrecognised image format</translation>
    </message>
    <message>
        <source>文件已损坏</source>
        <translation>damaged</translation>
    </message>
    <message>
        <source>文件已损坏：%1：%2</source>
        <translation>damaged: %1: %2</translation>
    </message>
    <message>
        <source>文件已损坏：%1</source>
        <translation>damaged: %1</translation>
    </message>
    <message>
        <source>使用了无法读取的功能：%1：%2</source>
        <translation>uses a feature that is not read: %1: %2</translation>
    </message>
    <message>
        <source>超出限制：%1</source>
        <translation>over a limit: %1</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>第 %1 帧（共 %2 帧）：%3</source>
        <translation>frame %1 of %2: %3</translation>
    </message>
    <message>
        <source>第 %1 帧（共 %2 帧）</source>
        <translation>frame %1 of %2</translation>
    </message>
    <message>
        <source>数据在第 %1 行处结束（共 %2 行）</source>
        <translation>data ends at row %1 of %2</translation>
    </message>
    <message>
        <source>数据在其目录之前就已结束</source>
        <translation>data ends before its directory</translation>
    </message>
    <message>
        <source>该文件</source>
        <translation>the file</translation>
    </message>
    <message>
        <source>它是一个文件夹</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>它是一个符号链接</source>
        <translation>it is a symbolic link</translation>
    </message>
    <message>
        <source>它是一个设备</source>
        <translation>it is a device</translation>
    </message>
    <message>
        <source>它是一个管道</source>
        <translation>it is a pipe</translation>
    </message>
    <message>
        <source>它是一个套接字</source>
        <translation>it is a socket</translation>
    </message>
    <message>
        <source>它不是普通文件</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>无法写入临时文件“%1”：%2</source>
        <translation>Cannot write the temporary file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>无法写入“%1”：%2</source>
        <translation>Cannot write &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>无法使用文件夹“%1”：%2</source>
        <translation>the folder &quot;%1&quot; cannot be used: %2</translation>
    </message>
    <message>
        <source>“%1”不是文件夹</source>
        <translation>&quot;%1&quot; is not a folder</translation>
    </message>
    <message>
        <source>“%1”已存在且不是普通文件</source>
        <translation>&quot;%1&quot; exists and is not a regular file</translation>
    </message>
    <message>
        <source>无法在“%1”中创建文件：%2</source>
        <translation>Cannot create a file in &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>无法读取“%1”：%2</source>
        <translation>Cannot read &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>无法嵌入“%1”：%2</source>
        <translation>Cannot embed &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>它在读取之后已被更改</source>
        <translation>it changed since it was read</translation>
    </message>
    <message>
        <source>无法创建临时文件夹：%1</source>
        <translation>cannot create a temporary folder: %1</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>the writer failed</translation>
    </message>
    <message>
        <source>PDF 库错误：%1</source>
        <translation>PDF library error: %1</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>意外的错误</source>
        <translation>unexpected failure</translation>
    </message>
    <message>
        <source>设备上没有剩余空间</source>
        <translation>No space left on device</translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>权限不够</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>不允许的操作</source>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>只读文件系统</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>没有那个文件或目录</source>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>不是目录</source>
        <translation>Not a directory</translation>
    </message>
    <message>
        <source>是一个目录</source>
        <translation>Is a directory</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>File exists</translation>
    </message>
    <message>
        <source>文件名过长</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>文件过大</source>
        <translation>File too large</translation>
    </message>
    <message>
        <source>输入/输出错误</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>打开的文件过多</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>无法分配内存</source>
        <translation>Cannot allocate memory</translation>
    </message>
    <message>
        <source>%1不是有限的数字。</source>
        <translation>The %1 is not a finite number.</translation>
    </message>
    <message>
        <source>分辨率（dpi）</source>
        <translation>resolution (dpi)</translation>
    </message>
    <message>
        <source>上边距</source>
        <translation>top margin</translation>
    </message>
    <message>
        <source>下边距</source>
        <translation>bottom margin</translation>
    </message>
    <message>
        <source>左边距</source>
        <translation>left margin</translation>
    </message>
    <message>
        <source>右边距</source>
        <translation>right margin</translation>
    </message>
    <message>
        <source>左右边距的宽度</source>
        <translation>width of the left and right margins</translation>
    </message>
    <message>
        <source>上下边距的高度</source>
        <translation>height of the top and bottom margins</translation>
    </message>
    <message>
        <source>缩放比例</source>
        <translation>scale factor</translation>
    </message>
    <message>
        <source>页面大小“%1”不在页面大小列表（PageSize.txt）中。</source>
        <translation>The page size &quot;%1&quot; is not in the page-size list (PageSize.txt).</translation>
    </message>
    <message>
        <source>在 %1 dpi 的分辨率下，页面大小“%2”的宽度和高度不是正数。</source>
        <translation>The resolution %1 dpi gives the page size &quot;%2&quot; no positive width and height.</translation>
    </message>
    <message>
        <source>页面大小“%1”（%2 x %3 mm）的宽度和高度不是正数。</source>
        <translation>The page size &quot;%1&quot; (%2 x %3 mm) has no positive width and height.</translation>
    </message>
    <message>
        <source>页面大小的宽度和高度不是正数。</source>
        <translation>The page size has no positive width and height.</translation>
    </message>
    <message>
        <source>对于 %1 像素宽的图片，左右边距使页面宽度不是正数。</source>
        <translation>The left and right margins leave a page of no positive width for a picture %1 pixels wide.</translation>
    </message>
    <message>
        <source>对于 %1 像素高的图片，上下边距使页面高度不是正数。</source>
        <translation>The top and bottom margins leave a page of no positive height for a picture %1 pixels high.</translation>
    </message>
    <message>
        <source>左右边距（%1 mm 和 %2 mm）使页面上没有可打印的宽度。</source>
        <translation>The left and right margins (%1 mm and %2 mm) leave no printable width on the page.</translation>
    </message>
    <message>
        <source>上下边距（%1 mm 和 %2 mm）使页面上没有可打印的高度。</source>
        <translation>The top and bottom margins (%1 mm and %2 mm) leave no printable height on the page.</translation>
    </message>
    <message>
        <source>页面大小列表没有第 %1 行</source>
        <translation>no page-size row %1</translation>
    </message>
    <message>
        <source>页面大小列表没有第 %1 行（只有第 0 至 %2 行）</source>
        <translation>the page-size list has no row %1 (rows 0 to %2)</translation>
    </message>
    <message>
        <source>用户密码：%1</source>
        <translation>The user password: %1</translation>
    </message>
    <message>
        <source>所有者密码：%1</source>
        <translation>The owner password: %1</translation>
    </message>
    <message>
        <source>密码含有 NUL 字符</source>
        <translation>the password holds a NUL character</translation>
    </message>
    <message>
        <source>该密码不能用于 AES-256：%1</source>
        <translation>the password cannot be used for AES-256: %1</translation>
    </message>
    <message>
        <source>图像的宽度或高度为零</source>
        <translation>image has zero width or height</translation>
    </message>
    <message>
        <source>图像尺寸 %1 x %2 超过了每边 %3 的限制</source>
        <translation>image dimensions %1 x %2 exceed the limit of %3 per side</translation>
    </message>
    <message>
        <source>图像的 %1 像素超过了每个文件 %2 像素的限制</source>
        <translation>image of %1 pixels exceeds the limit of %2 per file</translation>
    </message>
    <message>
        <source>图像的 %1 像素超过了 %2 像素的限制</source>
        <translation>image of %1 pixels exceeds the limit of %2</translation>
    </message>
    <message>
        <source>解码图像需要的内存过多</source>
        <translation>decoded image would need too much memory</translation>
    </message>
    <message>
        <source>解码需要同时占用 %1（%2），超过了 %3 的内存限制</source>
        <translation>decoding would hold %1 at once (%2), above the memory limit of %3</translation>
    </message>
    <message>
        <source>它的 %1 帧将解码出 %2 像素，超过了每个文件 %3 像素的限制</source>
        <translation>its %1 frames would decode %2 pixels, above the limit of %3 per file</translation>
    </message>
    <message>
        <source>GIF 的帧数超过 %1</source>
        <translation>GIF has more than %1 frames</translation>
    </message>
    <message>
        <source>%1 大于内存限制</source>
        <translation>%1 is larger than the memory limit</translation>
    </message>
    <message>
        <source>没有语言“%1”的文字识别数据（缺少 %2，由 Debian 软件包 %3 提供）</source>
        <translation>no text recognition data for the language &quot;%1&quot; (%2 is missing; the Debian package %3 provides it)</translation>
    </message>
    <message>
        <source>“%1”不是语言列表（Tesseract 的语言名称以“+”连接，例如 eng 或 chi_sim+eng）</source>
        <translation>&quot;%1&quot; is not a list of languages (Tesseract&apos;s names joined by &apos;+&apos;, e.g. eng or chi_sim+eng)</translation>
    </message>
</context>
<context>
    <name>RunMessages</name>
    <message>
        <source>成功</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>载入文件失败</source>
        <translation>Cannot load file</translation>
    </message>
    <message>
        <source>打开输出文件夹.</source>
        <translation>Open the output folder.</translation>
    </message>
    <message>
        <source>使用图像大小</source>
        <translation>Use image size</translation>
    </message>
    <message>
        <source>文件 %1 在转换期间出现，未被替换；输出已写入 %2。</source>
        <translation>%1 appeared during the conversion and was not replaced; the output was written to %2.</translation>
    </message>
    <message>
        <source>文件 %1 已在本次转换中写入；输出已写入 %2。</source>
        <translation>%1 was written earlier in this conversion; the output was written to %2.</translation>
    </message>
    <message>
        <source>未写入</source>
        <translation>Not written</translation>
    </message>
    <message>
        <source>%1 为 %2 x %3 像素，超出 JPEG 所能容纳的大小（每边 65500 像素）：该页以无损方式保存图像。</source>
        <translation>%1 is %2 x %3 pixels, more than a JPEG holds (65500 a side): its page holds the picture without loss instead.</translation>
    </message>
    <message>
        <source>%1 第 %2 帧</source>
        <translation>%1 frame %2</translation>
    </message>
    <message>
        <source>%1 不是 PDF 文件。要替换它吗？</source>
        <translation>%1 is not a PDF: replace it?</translation>
    </message>
    <message>
        <source>%1 是 %2 图片，不是 PDF 文件。要替换它吗？</source>
        <translation>%1 is a %2 picture, not a PDF: replace it?</translation>
    </message>
    <message>
        <source>%1 是要转换的图像 %2（第 %3 行），不会被替换。请另选输出文件。</source>
        <translation>%1 is the image %2 to be converted (row %3): it is not replaced. Choose another output.</translation>
    </message>
    <message>
        <source>无法开始转换：%1</source>
        <translation>The conversion cannot start: %1</translation>
    </message>
    <message>
        <source>DPI 必须大于 0 且不超过 %1。</source>
        <translation>DPI must be over 0 and at most %1.</translation>
    </message>
    <message>
        <source>%1页边空白必须在 0 到 %2 毫米之间。</source>
        <translation>The %1 margin must be from 0 to %2 mm.</translation>
    </message>
    <message>
        <source>顶部</source>
        <translation>top</translation>
    </message>
    <message>
        <source>底部</source>
        <translation>bottom</translation>
    </message>
    <message>
        <source>左边</source>
        <translation>left</translation>
    </message>
    <message>
        <source>右边</source>
        <translation>right</translation>
    </message>
    <message>
        <source>左右页边空白没有在页面上留下可打印的宽度。</source>
        <translation>The left and right margins leave no printable width on the page.</translation>
    </message>
    <message>
        <source>上下页边空白没有在页面上留下可打印的高度。</source>
        <translation>The top and bottom margins leave no printable height on the page.</translation>
    </message>
    <message>
        <source>页面大于 PDF 阅读器能显示的尺寸（每边 %1 个单位）：请降低 DPI 或页边空白。</source>
        <translation>The page is larger than PDF readers can show (%1 units a side): lower the DPI or the margins.</translation>
    </message>
    <message>
        <source>没有已安装的字体含有 %1：%2中略去了它。</source>
        <translation>No installed font has %1; it is left out of the %2.</translation>
    </message>
    <message>
        <source>页眉</source>
        <translation>header</translation>
    </message>
    <message>
        <source>页脚</source>
        <translation>footer</translation>
    </message>
    <message>
        <source>水印</source>
        <translation>watermark</translation>
    </message>
    <message>
        <source>%1 是要转换的图像（第 %2 行），不会被替换。请另选输出文件。</source>
        <translation>%1 is an image to be converted (row %2): it is not replaced. Choose another output.</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Qorva 图像转 PDF</source>
        <translation>Qorva Images to PDF</translation>
    </message>
    <message>
        <source>文件 %1 已存在，要覆盖吗?</source>
        <translation>File %1 exists, overwrite?</translation>
    </message>
    <message>
        <source>文件 %1 无法被覆盖。</source>
        <translation>File %1 cannot be overwritten.</translation>
    </message>
    <message>
        <source>无法开始转换: %1
请检查设置中的%2。</source>
        <translation>The conversion cannot start: %1
Check %2 in the settings.</translation>
    </message>
    <message>
        <source>%1 的第 %2 帧无法嵌入，已跳过</source>
        <translation>Frame %2 of %1 could not be embedded and was skipped</translation>
    </message>
    <message>
        <source>转换失败: %1</source>
        <translation>The conversion failed: %1</translation>
    </message>
    <message>
        <source>转换失败: %1: %2</source>
        <translation>The conversion failed: %1: %2</translation>
    </message>
    <message>
        <source>没有写入任何页面: 未写入 %1</source>
        <translation>No page was written: %1 was not written</translation>
    </message>
</context>
<context>
    <name>RunSettings</name>
    <message>
        <source>页面大小</source>
        <translation>the page size</translation>
    </message>
    <message>
        <source>分辨率</source>
        <translation>the resolution</translation>
    </message>
    <message>
        <source>上边距</source>
        <translation>the top margin</translation>
    </message>
    <message>
        <source>下边距</source>
        <translation>the bottom margin</translation>
    </message>
    <message>
        <source>左边距</source>
        <translation>the left margin</translation>
    </message>
    <message>
        <source>右边距</source>
        <translation>the right margin</translation>
    </message>
    <message>
        <source>缩放比例</source>
        <translation>the scale factor</translation>
    </message>
    <message>
        <source>缩放方式</source>
        <translation>the image scale</translation>
    </message>
    <message>
        <source>水印大小</source>
        <translation>the watermark size</translation>
    </message>
    <message>
        <source>水印位置</source>
        <translation>the watermark position</translation>
    </message>
    <message>
        <source>页眉对齐</source>
        <translation>the header alignment</translation>
    </message>
    <message>
        <source>页脚对齐</source>
        <translation>the footer alignment</translation>
    </message>
    <message>
        <source>用户密码</source>
        <translation>the user password</translation>
    </message>
    <message>
        <source>所有者密码</source>
        <translation>the owner password</translation>
    </message>
    <message>
        <source>输出路径</source>
        <translation>the output path</translation>
    </message>
    <message>
        <source>输出类型</source>
        <translation>the output type</translation>
    </message>
    <message>
        <source>转换设置</source>
        <translation>the conversion settings</translation>
    </message>
</context>
<context>
    <name>WindowCommandLine</name>
    <message>
        <source>用法: tessaly [选项] [文件...]
打开转换窗口; 给出的图像文件按顺序加入列表.

  -h, --help     显示此帮助并退出
  -V, --version  显示版本并退出
  --             其后的参数都是文件

不开窗口的转换: tessaly-cli --help
</source>
        <translation>Usage: tessaly [OPTION] [FILE...]
Opens the converter window; the image files given are added to its list, in order.

  -h, --help     show this help and exit
  -V, --version  show the version and exit
  --             every argument after this is a file

Converting without a window: tessaly-cli --help
</translation>
    </message>
    <message>
        <source>tessaly: 未知选项 %1
运行 tessaly --help 查看选项.
</source>
        <translation>tessaly: unknown option %1
Run tessaly --help for the options.
</translation>
    </message>
</context>
<context>
    <name>tessaly::ui::CProgressDlg</name>
    <message>
        <source>转换</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已完成 %1 / %2 页</source>
        <translation>%1 of %2 pages done</translation>
    </message>
    <message>
        <source>正在取消...</source>
        <translation>Cancelling...</translation>
    </message>
</context>
</TS>
